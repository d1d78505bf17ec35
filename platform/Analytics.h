#pragma once
// The analytics event sink: one JSON object per line, appended to a file the app opens at start.
// Without an open file events are dropped. Safe to call from any thread.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class Analytics {
  public:
    // Appends to `file` from now on; false (and an error logged) when it cannot be opened.
    static bool Open(const std::filesystem::path& file);
    static void Close();
    // Writes {"event": name, "params": {...}, "time": "YYYY-MM-DDTHH:MM:SS.mmmZ"} and flushes it.
    static void LogEvent(std::string_view name, const std::vector<std::pair<std::string, int>>& params);
};

}  // namespace platform
