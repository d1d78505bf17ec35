#pragma once
// Starting desktop helpers (xdg-open, notify-send): found on PATH and run directly, never through
// a shell, each argument passed as it is.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// The first executable file named `name` on $PATH.
std::optional<std::filesystem::path> FindExecutable(const std::string& name);

// Starts `program` with `args` (argv[1..]) and does not wait for it; the child is reaped in the
// background. False (and a log line) when it cannot be started.
bool SpawnDetached(const std::filesystem::path& program, const std::vector<std::string>& args);

// Whether a graphical session is there to show a browser (DISPLAY or WAYLAND_DISPLAY).
bool HasDisplay();
// Whether a desktop session bus is there for notifications (DBUS_SESSION_BUS_ADDRESS).
bool HasSessionBus();

}  // namespace platform
