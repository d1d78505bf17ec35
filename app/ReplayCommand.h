#pragma once
// `pebble replay FILE`: replays a saved run log headless and prints its outcome, one line (or one
// JSON object with --json, the figures of `--autoplay --json`). Exit status 0 when the log replays to
// a win, 1 when it does not, 2 when it cannot be read.

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace app {

int RunReplayCommand(const std::vector<std::string>& args, bool json, std::ostream& out, std::ostream& err);

// Where --record-run PATH puts a run of `level`: PATH itself, or levelNN.plr inside it when PATH is a
// directory (so a pilot playing many levels leaves one log per level, the last run of each).
std::filesystem::path RunLogPath(const std::filesystem::path& path, int level);
// Writes a run log to `file` (owner-only); false with *error when it cannot.
bool WriteRunLogFile(const std::filesystem::path& file, const std::string& bytes, std::string* error);

}  // namespace app
