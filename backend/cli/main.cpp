/*
 * Passes the process arguments to RunCommandLine and returns its exit code.
 */
#include <string>
#include <vector>

#include "backend/cli/commands.h"

int main(int argc, char** argv) {
    return pebble::RunCommandLine(std::vector<std::string>(argv, argv + argc));
}
