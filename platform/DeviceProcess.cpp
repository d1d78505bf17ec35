/*
 * Finds helper programs on PATH, starts them without waiting, and tells from the environment
 * whether a display or session bus is there.
 */
#include "platform/DeviceProcess.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <thread>

#include "engine/Log.h"

extern char** environ;

namespace platform {

std::optional<std::filesystem::path> FindExecutable(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path || name.empty() || name.find('/') != std::string::npos) {
        return std::nullopt;
    }
    std::stringstream dirs(path);
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        // An empty PATH entry traditionally means the current directory; it is skipped, so no
        // program is picked up from there.
        if (dir.empty()) {
            continue;
        }
        std::filesystem::path candidate = std::filesystem::path(dir) / name;
        std::error_code ec;
        // Directories can carry the execute bit too, hence the regular-file test.
        if (std::filesystem::is_regular_file(candidate, ec) && access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return std::nullopt;
}

bool SpawnDetached(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> words;
    words.push_back(program.string());
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // argv points into `words`, so that list must be complete by now: growing it later could move
    // the strings.
    for (std::string& w : words) {
        argv.push_back(w.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ);
    if (rc != 0) {
        // posix_spawn returns the error number itself, so errno is not consulted.
        engine::Log::Warning("cannot start " + program.string() + ": " + std::strerror(rc));
        return false;
    }
    // Reaped in the background so the helper leaves no zombie behind.
    std::thread([pid] {
        // The thread outlives this call and so holds its own copy of pid. A wait broken by a
        // signal is repeated.
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool HasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x && *x) || (wayland && *wayland);
}

bool HasSessionBus() {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    return bus && *bus;
}

}  // namespace platform
