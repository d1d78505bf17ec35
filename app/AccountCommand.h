#pragma once
// `pebble account`: signs in as this device and prints the account as the backend keeps it.

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

// Prints `player <id>`, `name <display name or ->`, `sats <n>`, `pmo <n.nn>`, `withdrawn-today <n>/200`,
// a line each. With --new-device it first makes a new device identifier on purpose (the old file is
// kept aside), so the device signs in as a new player. Exit code: 0 done, 1 the backend cannot be
// reached or refused, or the identifier cannot be used (the reason on `err`), 2 usage error.
int RunAccountCommand(const std::vector<std::string>& args, const std::filesystem::path& dataDir,
                      const std::optional<std::string>& backend, std::ostream& out, std::ostream& err);
