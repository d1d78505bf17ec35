/*
 * Keeps one process-wide output stream that Open, Close and LogEvent share under a single mutex.
 * LogEvent builds, writes and flushes its line while holding the lock, so lines from different
 * threads cannot mix and the file cannot be switched halfway through one.
 */
#include "platform/Analytics.h"

#include <chrono>
#include <ctime>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "engine/Log.h"

namespace platform {
namespace {

struct Sink {
    std::mutex mutex;
    std::ofstream file;
    std::string name;
};

// Built on first use, which C++ makes thread-safe, so no start-up order matters.
Sink& State() {
    static Sink sink;
    return sink;
}

std::string UtcTimestamp() {
    auto now = std::chrono::system_clock::now();
    // The remainder is the part below one second, which strftime cannot print: 1700000000007 ms
    // leaves 7, written as ".007Z".
    auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    char buffer[40];
    size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%dT%H:%M:%S", &tm);
    std::snprintf(buffer + n, sizeof buffer - n, ".%03dZ", static_cast<int>(millis));
    return buffer;
}

}  // namespace

bool Analytics::Open(const std::filesystem::path& file) {
    Sink& s = State();
    std::lock_guard lock(s.mutex);
    // Closing a stream with no open file sets its fail bit, as on the first Open; clear() resets
    // it.
    s.file.close();
    s.file.clear();
    s.file.open(file, std::ios::app | std::ios::binary);
    if (!s.file.is_open()) {
        engine::Log::Error("Cannot open analytics file " + file.string());
        return false;
    }
    s.name = file.string();
    return true;
}

void Analytics::Close() {
    Sink& s = State();
    std::lock_guard lock(s.mutex);
    s.file.close();
    s.name.clear();
}

void Analytics::LogEvent(std::string_view name, const std::vector<std::pair<std::string, int>>& params) {
    Sink& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.file.is_open()) {
        return;
    }
    nlohmann::json object = nlohmann::json::object();
    // If a key occurs twice, the later value wins.
    for (const auto& [key, value] : params) {
        object[key] = value;
    }
    nlohmann::json line = {{"event", name}, {"params", std::move(object)}, {"time", UtcTimestamp()}};
    // Names come from code, but a stray invalid byte must not throw out of the sink.
    s.file << line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    s.file.flush();
    if (!s.file) {
        engine::Log::Error("Cannot write to analytics file " + s.name);
        // A failed stream ignores further writes, so its state is reset to let the next event try
        // again.
        s.file.clear();
    }
}

}  // namespace platform
