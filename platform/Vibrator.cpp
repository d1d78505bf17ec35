/*
 * Turns each vibrate or cancel call into a VibrationRequest and hands it to the installed backend,
 * or to the log when there is none. The backend is shared by the whole process and guarded by a
 * mutex.
 */
#include "platform/Vibrator.h"

#include <mutex>
#include <sstream>

#include "engine/Log.h"

namespace platform {

namespace {

std::mutex backendMutex;
std::function<void(const VibrationRequest&)> backend;

void LogRequest(const VibrationRequest& r) {
    std::ostringstream line;
    switch (r.kind) {
        case VibrationRequest::Kind::Once:
            line << "Vibrate " << r.milliseconds << " ms";
            break;
        case VibrationRequest::Kind::Default:
            line << "Vibrate";
            break;
        case VibrationRequest::Kind::Pattern:
            line << "Vibrate pattern";
            // The pattern {0, 100, 50} with repeat -1 logs "Vibrate pattern 0 100 50 repeat -1".
            for (std::int64_t ms : r.pattern) {
                line << " " << ms;
            }
            line << " repeat " << r.repeat;
            break;
        case VibrationRequest::Kind::Cancel:
            line << "Vibrate cancel";
            break;
    }
    engine::Log::Info(line.str());
}

void Send(const VibrationRequest& r) {
    std::function<void(const VibrationRequest&)> to;
    {
        // Copies under the lock and calls outside it, so a backend may itself call Vibrate or
        // SetBackend without deadlock. A request already copied can still reach the old backend
        // after a swap.
        std::lock_guard lock(backendMutex);
        to = backend;
    }
    if (to) {
        to(r);
    } else {
        LogRequest(r);
    }
}

}  // namespace

void Vibrator::Vibrate(std::int64_t milliseconds) {
    // The kind is left at its default, Once.
    VibrationRequest r;
    r.milliseconds = milliseconds;
    Send(r);
}

void Vibrator::Vibrate() {
    VibrationRequest r;
    r.kind = VibrationRequest::Kind::Default;
    Send(r);
}

void Vibrator::Vibrate(const std::vector<std::int64_t>& pattern, int repeat) {
    VibrationRequest r;
    r.kind = VibrationRequest::Kind::Pattern;
    r.pattern = pattern;
    r.repeat = repeat;
    Send(r);
}

void Vibrator::Cancel() {
    VibrationRequest r;
    r.kind = VibrationRequest::Kind::Cancel;
    Send(r);
}

void Vibrator::SetBackend(std::function<void(const VibrationRequest&)> to) {
    std::lock_guard lock(backendMutex);
    backend = std::move(to);
}

}  // namespace platform
