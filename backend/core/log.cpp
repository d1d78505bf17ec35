#include "backend/core/log.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace pebble {
namespace {
std::mutex g_mutex;
Log::Sink g_sink;
std::atomic<bool> g_quiet{false};
}  // namespace

void Log::SetSink(Sink sink) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
}

void Log::SetQuiet(bool quiet) {
    g_quiet = quiet;
}

void Log::Write(LogLevel level, const std::string& line) {
    std::lock_guard lock(g_mutex);
    if (g_sink) {
        g_sink(level, line);
        return;
    }
    if (g_quiet && level == LogLevel::Info)
        return;
    const char* tag = level == LogLevel::Info ? "info" : level == LogLevel::Warning ? "warn" : "error";
    std::fprintf(stderr, "[%s] %s\n", tag, line.c_str());
}

}  // namespace pebble
