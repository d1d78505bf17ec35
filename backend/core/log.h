#pragma once
// The backend's logger: one line per event to stderr or to a sink a test installs.
// Callers must never pass a ticket, key, code, verifier, secret or wallet token.
#include <functional>
#include <string>

namespace pebble {

enum class LogLevel { Info, Warning, Error };

class Log {
  public:
    using Sink = std::function<void(LogLevel, const std::string&)>;
    // Replaces the process-wide sink; an empty sink restores stderr.
    static void SetSink(Sink sink);
    static void SetQuiet(bool quiet);
    static void Write(LogLevel level, const std::string& line);
    static void Info(const std::string& line) { Write(LogLevel::Info, line); }
    static void Warn(const std::string& line) { Write(LogLevel::Warning, line); }
    static void Err(const std::string& line) { Write(LogLevel::Error, line); }
};

}  // namespace pebble
