#pragma once
// The desktop window: an SDL2 window with an OpenGL context that draws a world's state (3D
// view, widgets, joystick, ad overlay) in the world's draw phase and feeds window input back
// into the world. It holds no game state of its own.

#include <memory>
#include <string>

#include "app/viewer/AudioOut.h"
#include "app/viewer/DeviceBridge.h"
#include "app/viewer/JoystickDrive.h"
#include "app/viewer/Png.h"
#include "app/viewer/SceneRenderer.h"
#include "app/viewer/UiGl.h"
#include "app/viewer/ViewMath.h"
#include "app/viewer/WidgetLayer.h"
#include "engine/World.h"

namespace platform::ads {
class AdClient;
}

struct SDL_Window;
union SDL_Event;

namespace viewer {

struct ViewerConfig {
    int width = 1280;
    int height = 720;
    bool audio = true;
    // Swap on the display's refresh (interactive play); off for screenshots and benchmarks.
    bool vsync = true;
    // A player at the window (not a screenshot or a test): finished ads wait for the close button.
    bool interactive = true;
};

class Viewer {
  public:
    // Opens the window; on failure returns null and sets *error.
    static std::unique_ptr<Viewer> Open(const ViewerConfig& config, std::string* error);
    ~Viewer();
    Viewer(const Viewer&) = delete;
    Viewer& operator=(const Viewer&) = delete;

    // Draws `world` in its draw phase from now on (until Detach or destruction).
    void Attach(engine::World& world);
    void Detach();

    // Takes the window's pending events into the world's input, the widgets and the joystick.
    // Returns false once the window has been asked to close.
    bool PollEvents();
    // After a frame: clears this frame's input edges and updates the sound.
    void EndFrame();
    void Present();

    // Renders the attached world's current state (what the draw phase calls).
    void Draw();
    // The last drawn frame, top row first.
    Pixels ReadPixels() const;

    int width() const { return width_; }
    int height() const { return height_; }
    // The view of the last drawn frame.
    const View& view() const { return view_; }
    const JoystickDrive& joystick() const { return joystick_; }

  private:
    // The run's ad client, whose ad the window draws over the game (nullptr: none).
    platform::ads::AdClient* Ads() const;
    Viewer() = default;
    void HandleEvent(const SDL_Event& event);
    void PointerDown(int pointer, float x, float y);
    void PointerMove(int pointer, float x, float y);
    void PointerUp(int pointer, float x, float y);
    engine::Vec2 KeyDeflection() const;

    SDL_Window* window_ = nullptr;
    void* gl_ = nullptr;
    void* imgui_ = nullptr;
    std::unique_ptr<UiGl> uiGl_;
    std::unique_ptr<SceneRenderer> scene_;
    std::unique_ptr<AudioOut> audio_;
    std::unique_ptr<DeviceBridge> devices_;
    engine::World* world_ = nullptr;
    WidgetLayer widgets_;
    JoystickDrive joystick_;
    View view_;
    int width_ = 0, height_ = 0;
    // The pointer (mouse: -1, else a finger) holding a widget or the stick, and which.
    int widgetPointer_ = -2, stickPointer_ = -2;
    bool closing_ = false;
    bool interactive_ = true;
    std::uint64_t lastTicks_ = 0;
};

}  // namespace viewer
