#include "backend/core/log.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace pebble {
namespace {
std::mutex g_mutex;  // guards g_sink, and serialises the calls into it
Log::Sink g_sink;
std::atomic<bool> g_has_sink{false};
std::atomic<bool> g_quiet{false};

// The whole line in one write(2): lines from many threads do not interleave (a write to a file, or
// one of under 4 KiB to a pipe, lands whole) and no lock is held while the kernel takes it, so
// request threads logging at once do not queue behind each other.
void WriteLine(const std::string& text) {
    size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::write(STDERR_FILENO, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // nowhere to log to: nothing better to do
        at += static_cast<size_t>(n);
    }
}
}  // namespace

void Log::SetSink(Sink sink) {
    std::lock_guard lock(g_mutex);
    g_sink = std::move(sink);
    g_has_sink = static_cast<bool>(g_sink);
}

void Log::SetQuiet(bool quiet) {
    g_quiet = quiet;
}

void Log::Write(LogLevel level, const std::string& line) {
    if (g_has_sink) {
        std::lock_guard lock(g_mutex);
        if (g_sink) {
            g_sink(level, line);
            return;
        }
    }
    if (g_quiet && level == LogLevel::Info)
        return;
    const char* tag = level == LogLevel::Info      ? "[info] "
                      : level == LogLevel::Warning ? "[warn] "
                                                   : "[error] ";
    std::string text;
    text.reserve(line.size() + 9);
    text += tag;
    text += line;
    text += '\n';
    WriteLine(text);
}

}  // namespace pebble
