/*
 * Sends each line to stderr, the open log file and the registered captures by separate tests, so a
 * line kept off one still reaches the others. Settings, file, capture list and captured lines
 * share one process-wide mutex. A capture registers its own address when constructed and withdraws
 * it when destroyed; Write appends to it in between.
 */
#include "engine/Log.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iostream>
#include <mutex>

namespace engine {
namespace {

struct LogState {
    std::mutex mutex;
    std::ofstream file;
    LogLevel stderrLevel = LogLevel::Info;
    bool quiet = false;
    std::vector<LogCapture*> captures;
};

// Built at its first use, so static initialisers elsewhere can log too.
LogState& State() {
    static LogState state;
    return state;
}

std::string UtcNow() {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm tm{};
    gmtime_r(&now, &tm);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%SZ", &tm);
    return buffer;
}

}  // namespace

std::string_view ToString(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "?";
}

void Log::Write(LogLevel level, std::string_view text) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // Levels compare in enum order, Info lowest. Quiet mutes stderr only while a file is open:
    // without one, a warning at the default level is still printed.
    if (level >= s.stderrLevel && !(s.quiet && s.file.is_open())) {
        std::cerr << ToString(level) << ": " << text << '\n';
    }
    if (s.file.is_open()) {
        s.file << UtcNow() << ' ' << ToString(level) << ": " << text << '\n';
        s.file.flush();
    }
    for (LogCapture* capture : s.captures) {
        capture->lines_.push_back({level, std::string(text)});
    }
}

bool Log::SetFile(const std::filesystem::path& path) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // Closed first, so a failed open leaves no log file rather than the old one.
    s.file.close();
    if (path.empty()) {
        return true;
    }
    s.file.open(path, std::ios::app);
    if (!s.file.is_open()) {
        // Written straight to stderr: Write would lock the mutex already held here.
        std::cerr << "error: cannot open log file " << path.string() << '\n';
        return false;
    }
    return true;
}

void Log::SetStderrLevel(LogLevel level) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.stderrLevel = level;
}

void Log::SetQuiet(bool quiet) {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.quiet = quiet;
}

LogCapture::LogCapture() {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    s.captures.push_back(this);
}

LogCapture::~LogCapture() {
    LogState& s = State();
    std::lock_guard lock(s.mutex);
    // Withdrawn under the lock before lines_ is destroyed, so a concurrent Write cannot append to
    // a dead capture.
    std::erase(s.captures, this);
}

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard lock(State().mutex);
    // Copied under the lock, as other threads may append once it is released.
    return lines_;
}

int LogCapture::Count(std::string_view text) const {
    std::lock_guard lock(State().mutex);
    return static_cast<int>(std::ranges::count_if(lines_, [&](const LogLine& l) { return l.text == text; }));
}

int LogCapture::CountContaining(std::string_view part) const {
    std::lock_guard lock(State().mutex);
    return static_cast<int>(std::ranges::count_if(
        lines_, [&](const LogLine& l) { return l.text.find(part) != std::string::npos; }));
}

void LogCapture::Clear() {
    std::lock_guard lock(State().mutex);
    lines_.clear();
}

}  // namespace engine
