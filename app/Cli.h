#pragma once
// The `pebble` command line.

namespace app {

int RunPebble(int argc, char** argv);

}  // namespace app
