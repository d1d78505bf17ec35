#pragma once
// Plugs the window's clipboard and, where there is one, a haptic device into the platform's
// device services while the window is open; closing it puts the headless defaults back.

struct _SDL_Haptic;  // NOLINT(bugprone-reserved-identifier): SDL's own name for its haptic device

namespace viewer {

class DeviceBridge {
  public:
    DeviceBridge();
    ~DeviceBridge();
    DeviceBridge(const DeviceBridge&) = delete;
    DeviceBridge& operator=(const DeviceBridge&) = delete;

    bool hasHaptic() const { return haptic_ != nullptr; }

  private:
    _SDL_Haptic* haptic_ = nullptr;
};

}  // namespace viewer
