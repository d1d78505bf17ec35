#pragma once
// `pebble prefs …`: reads and writes the stored settings from the command line.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

// `args` are the words after "prefs" (the --data-dir option already taken out). Returns the exit code:
// 0 done, 1 the key is absent or the settings file cannot be used, 2 usage error or invalid value.
int RunPrefsCommand(const std::vector<std::string>& args, const std::filesystem::path& dataDir,
                    std::ostream& out, std::ostream& err);
