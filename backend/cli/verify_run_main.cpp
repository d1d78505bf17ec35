// `pebble-verify-run`: the replay process alone, linked with the level rules and nothing of the
// server, so that it starts in a few milliseconds instead of the server's dozens of libraries (on a
// short level the start was most of a verification). Reads a run log on stdin and writes its
// outcome, exactly as `pebble-backend verify-run`; the server runs it when it is installed beside it.
#include "backend/cli/verify_run.h"

int main() {
    return pebble::VerifyRunCommand();
}
