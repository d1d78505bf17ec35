#pragma once
// The engine's one logger: information, warning and error lines to a log file and to stderr.
// A quiet logger keeps the terminal for the program's own output: with a log file open nothing
// goes to stderr, and without one only the lines at the stderr level do, so none is lost.
// Tests capture lines with LogCapture. Safe to call from any thread.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

std::string_view ToString(LogLevel level);

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
  public:
    static void Info(std::string_view text) { Write(LogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(LogLevel::Error, text); }
    static void Write(LogLevel level, std::string_view text);

    // Appends every later line to `path` as well; an empty path closes the file.
    // Returns false (and logs to stderr) when the file cannot be opened.
    static bool SetFile(const std::filesystem::path& path);
    // Lines below `level` are not written to stderr (the file and captures still get them).
    static void SetStderrLevel(LogLevel level);
    // Quiet: while a log file is open, no line is written to stderr. Off by default.
    static void SetQuiet(bool quiet);
};

// Records every line logged while it lives (nested captures each get every line).
class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    // Number of lines whose text equals `text` exactly.
    int Count(std::string_view text) const;
    // Number of lines whose text contains `part`.
    int CountContaining(std::string_view part) const;
    bool Contains(std::string_view part) const { return CountContaining(part) > 0; }
    void Clear();

  private:
    friend class Log;
    std::vector<LogLine> lines_;
};

}  // namespace engine
