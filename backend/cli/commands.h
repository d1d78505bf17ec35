#pragma once
// The command line of pebble-backend: serve, migrate, admin.
#include <string>
#include <vector>

namespace pebble {

// Returns the process exit code; output goes to stdout, errors to stderr.
int RunCommandLine(const std::vector<std::string>& args);

}  // namespace pebble
