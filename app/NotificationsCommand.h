#pragma once
// `pebble notifications`: lists the notification channels and the scheduled reminders kept in the
// data directory.

#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace app {

// Returns the exit code: 0, or 2 for unknown arguments.
int RunNotificationsCommand(const std::vector<std::string>& args, const std::filesystem::path& dataDir,
                            std::ostream& out, std::ostream& err);

}  // namespace app
