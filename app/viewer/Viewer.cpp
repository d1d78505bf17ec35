/*
 * Runs the game's window: SDL events go in, and a frame of 3D scene, widgets and ads comes out.
 * Open builds everything, and Attach hooks Draw into a world, which from then on calls it.
 * PollEvents feeds that world's input and offers each press to the ads, the widgets and the
 * joystick in turn; EndFrame closes the input's frame and updates the sound, and Present shows the
 * picture. Pointer positions, layout and drawing share one unit, the drawable's pixels in width_
 * and height_.
 */
#include "app/viewer/Viewer.h"

#include <GL/gl.h>
#include <SDL.h>
#include <imgui.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/viewer/AdOverlay.h"
#include "app/viewer/Icons.h"
#include "engine/Camera.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "platform/DeviceEvents.h"
#include "platform/ads/AdClient.h"

namespace viewer {
namespace {

// The mouse's id among the finger ids, so both go through the same handlers. In widgetPointer_ and
// stickPointer_, -2 means that no pointer holds them.
constexpr int kMousePointer = -1;

}  // namespace

// On failure returns null with the reason in *error. Once the Viewer exists, an early return lets
// its destructor undo whatever was made so far, which is why that checks each handle.
std::unique_ptr<Viewer> Viewer::Open(const ViewerConfig& config, std::string* error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    std::unique_ptr<Viewer> v(new Viewer());
    // SDL reads these attributes when it creates the window and the context, so they have to be
    // set before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    v->window_ =
        SDL_CreateWindow("Pebble Legion", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, config.width,
                         config.height, SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!v->window_) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    v->gl_ = SDL_GL_CreateContext(v->window_);
    if (!v->gl_) {
        *error = std::string("cannot create an OpenGL context: ") + SDL_GetError();
        return nullptr;
    }
    SDL_GL_SetSwapInterval(config.vsync ? 1 : 0);
    SDL_GL_GetDrawableSize(v->window_, &v->width_, &v->height_);

    IMGUI_CHECKVERSION();
    v->imgui_ = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Keeps Dear ImGui from writing its settings and log files into the working directory.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // Rounded corners and circles a little coarser than the default (within 0.6 of a pixel rather
    // than 0.3): half the triangles, which a software rasteriser sets up one by one.
    ImGui::GetStyle().CircleTessellationMaxError = 0.6f;
    // The fonts come before UiGl, whose constructor bakes the atlas into a texture; a font added
    // later would be missing from it. UiGl and SceneRenderer both need the GL context made above.
    AddWidgetFonts(*io.Fonts);
    v->uiGl_ = std::make_unique<UiGl>();
    v->scene_ = std::make_unique<SceneRenderer>();
    if (config.audio) {
        v->audio_ = std::make_unique<AudioOut>();
    }
    v->devices_ = std::make_unique<DeviceBridge>();
    v->interactive_ = config.interactive;
    // The first Draw measures its time step from here.
    v->lastTicks_ = SDL_GetPerformanceCounter();
    return v;
}

// Takes things down in the reverse of their dependence. Detach comes first, so that the world can
// no longer call Draw on a viewer that is going away.
Viewer::~Viewer() {
    Detach();
    devices_.reset();
    audio_.reset();
    // GL objects go before their context.
    uiGl_.reset();
    scene_.reset();
    // Only after uiGl_, whose destructor still clears the texture id in this context's font atlas.
    if (imgui_) {
        ImGui::DestroyContext(static_cast<ImGuiContext*>(imgui_));
    }
    if (gl_) {
        SDL_GL_DeleteContext(gl_);
    }
    if (window_) {
        SDL_DestroyWindow(window_);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// Null without a world. The client is looked up at each call and not kept, since it may be
// replaced during a run.
platform::ads::AdClient* Viewer::Ads() const {
    return world_ ? world_->services().Find<platform::ads::AdClient>() : nullptr;
}

// The world is borrowed and the hook holds this viewer's address, so both must stay alive until
// Detach.
void Viewer::Attach(engine::World& world) {
    world_ = &world;
    world.SetDrawHook([this] { Draw(); });
}

// Ads() goes through world_, so the pointer is cleared last. A second call does nothing.
void Viewer::Detach() {
    if (world_) {
        AdOverlay::LeaveClosingToPlayer(Ads(), false);
        world_->SetDrawHook({});
        world_ = nullptr;
    }
}

// Returns false once the window has been asked to close. Without a world, pointer events are
// dropped.
bool Viewer::PollEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        HandleEvent(event);
    }
    // Read after the events, so that a resize among them counts for the next Draw.
    SDL_GL_GetDrawableSize(window_, &width_, &height_);
    // Set every frame: the ad client of a run may be replaced while the window is open.
    AdOverlay::LeaveClosingToPlayer(Ads(), interactive_);
    if (world_) {
        // While a text field is being edited the keys count as released, or typing "was" would
        // also steer the player.
        joystick_.Apply(*world_, widgets_.editing() ? engine::Vec2{} : KeyDeflection());
    }
    return !closing_;
}

// Opposite keys cancel out, and y is positive upwards. D with W gives {1, 1}, which is not scaled
// to unit length. Scancodes name positions on the keyboard, so the WASD block stays in place on
// other layouts.
engine::Vec2 Viewer::KeyDeflection() const {
    const Uint8* keys = SDL_GetKeyboardState(nullptr);
    auto held = [keys](SDL_Scancode a, SDL_Scancode b) { return keys[a] || keys[b]; };
    float x = (held(SDL_SCANCODE_D, SDL_SCANCODE_RIGHT) ? 1.0f : 0.0f) -
              (held(SDL_SCANCODE_A, SDL_SCANCODE_LEFT) ? 1.0f : 0.0f);
    float y = (held(SDL_SCANCODE_W, SDL_SCANCODE_UP) ? 1.0f : 0.0f) -
              (held(SDL_SCANCODE_S, SDL_SCANCODE_DOWN) ? 1.0f : 0.0f);
    return {x, y};
}

void Viewer::HandleEvent(const SDL_Event& event) {
    // With a window 800 units wide on a drawable of 1600 pixels, sx is 2 and a click at x = 100
    // becomes pixel 200. The lower bound of 1 keeps a window without size from dividing by zero.
    int ww = 1, wh = 1;
    SDL_GetWindowSize(window_, &ww, &wh);
    // Window coordinates to drawable pixels (they differ on high-density screens).
    float sx = static_cast<float>(width_) / static_cast<float>(std::max(ww, 1));
    float sy = static_cast<float>(height_) / static_cast<float>(std::max(wh, 1));
    float fw = static_cast<float>(width_), fh = static_cast<float>(height_);
    switch (event.type) {
        case SDL_QUIT:
            closing_ = true;
            break;
        case SDL_WINDOWEVENT:
            // The app's focus: the follow links pay when the player comes back from the browser.
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED ||
                event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                world_->services().Get<platform::DeviceEvents>().DeliverFocus(event.window.event ==
                                                                              SDL_WINDOWEVENT_FOCUS_GAINED);
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            // SDL also reports touches as made-up mouse events. They are skipped here and below,
            // because the finger events already deliver the same touch.
            if (event.button.which != SDL_TOUCH_MOUSEID && event.button.button == SDL_BUTTON_LEFT) {
                PointerDown(kMousePointer, static_cast<float>(event.button.x) * sx,
                            static_cast<float>(event.button.y) * sy);
            }
            break;
        case SDL_MOUSEMOTION:
            if (event.motion.which != SDL_TOUCH_MOUSEID) {
                PointerMove(kMousePointer, static_cast<float>(event.motion.x) * sx,
                            static_cast<float>(event.motion.y) * sy);
            }
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.which != SDL_TOUCH_MOUSEID && event.button.button == SDL_BUTTON_LEFT) {
                PointerUp(kMousePointer, static_cast<float>(event.button.x) * sx,
                          static_cast<float>(event.button.y) * sy);
            }
            break;
        case SDL_FINGERDOWN:
            // Finger positions come as fractions of the window from 0 to 1, so they are multiplied
            // by the drawable's size and need no sx or sy.
            PointerDown(static_cast<int>(event.tfinger.fingerId), event.tfinger.x * fw, event.tfinger.y * fh);
            break;
        case SDL_FINGERMOTION:
            PointerMove(static_cast<int>(event.tfinger.fingerId), event.tfinger.x * fw, event.tfinger.y * fh);
            break;
        case SDL_FINGERUP:
            PointerUp(static_cast<int>(event.tfinger.fingerId), event.tfinger.x * fw, event.tfinger.y * fh);
            break;
        case SDL_TEXTINPUT:
            widgets_.TextInput(event.text.text);
            break;
        case SDL_KEYDOWN:
            if (widgets_.editing()) {
                SDL_Keycode key = event.key.keysym.sym;
                if (key == SDLK_BACKSPACE) {
                    widgets_.Backspace();
                } else if (key == SDLK_RETURN || key == SDLK_KP_ENTER || key == SDLK_ESCAPE) {
                    widgets_.EndEdit();
                }
            }
            break;
        default:
            break;
    }
    // Any event above may have started or ended an edit, so SDL's text input is brought into line
    // after each one, and switched only when the two differ.
    if (widgets_.editing() != static_cast<bool>(SDL_IsTextInputActive())) {
        widgets_.editing() ? SDL_StartTextInput() : SDL_StopTextInput();
    }
}

// The world's input counts y from the bottom, while the ads, widgets and joystick count it from
// the top: at height 600, y = 100 is stored as 500. The input records each press, even one that an
// ad or a widget then takes.
void Viewer::PointerDown(int pointer, float x, float y) {
    if (!world_) {
        return;
    }
    engine::Input& input = world_->input();
    engine::Vec2 p{x, static_cast<float>(height_) - y};
    if (pointer == kMousePointer) {
        input.mousePosition = p;
        input.mouseHeld = true;
        input.mouseDownThisFrame = true;
    } else {
        input.touches.push_back({pointer, p, {}, false});
    }
    // The ad overlay is drawn on top, so it gets the first say, and a press it takes reaches
    // nothing beneath it.
    if (AdOverlay::PointerDown(Ads(), x, y, width_, height_)) {
        return;
    }
    // Widgets and stick each follow one pointer at a time. While one finger holds a button, a
    // second skips the widgets and can still take the stick; so does a press the widgets turn
    // down.
    if (widgetPointer_ == -2 && widgets_.PointerDown(*world_, x, y, width_, height_)) {
        widgetPointer_ = pointer;
    } else if (stickPointer_ == -2 && joystick_.PointerDown(x, y, width_, height_)) {
        stickPointer_ = pointer;
    }
}

void Viewer::PointerMove(int pointer, float x, float y) {
    if (!world_) {
        return;
    }
    engine::Input& input = world_->input();
    engine::Vec2 p{x, static_cast<float>(height_) - y};
    if (pointer == kMousePointer) {
        input.mousePosition = p;
    } else {
        for (engine::Touch& t : input.touches) {
            if (t.fingerId == pointer) {
                // Several motions can arrive in one poll, so they add up: 3 pixels and then 4 give
                // 7.
                t.deltaPosition = t.deltaPosition + (p - t.position);
                t.position = p;
                t.moved = true;
            }
        }
    }
    // A mouse that holds nothing is passed on too, as it can hover; a finger counts only while it
    // holds a widget.
    if (pointer == widgetPointer_ || (widgetPointer_ == -2 && pointer == kMousePointer)) {
        widgets_.PointerMove(x, y, width_, height_);
    }
    if (pointer == stickPointer_) {
        joystick_.PointerMove(x, y);
    }
}

void Viewer::PointerUp(int pointer, float x, float y) {
    if (!world_) {
        return;
    }
    engine::Input& input = world_->input();
    if (pointer == kMousePointer) {
        input.mousePosition = {x, static_cast<float>(height_) - y};
        input.mouseHeld = false;
        input.mouseUpThisFrame = true;
    } else {
        std::erase_if(input.touches, [pointer](const engine::Touch& t) { return t.fingerId == pointer; });
    }
    // Only the pointer that took the widget or the stick lets go of it; lifting another finger
    // leaves both held.
    if (pointer == widgetPointer_) {
        widgetPointer_ = -2;
        widgets_.PointerUp(x, y, width_, height_);
    }
    if (pointer == stickPointer_) {
        stickPointer_ = -2;
        joystick_.PointerUp();
    }
}

// Called through the world's draw hook. The 3D view goes straight to OpenGL, while the rest is
// collected in one Dear ImGui list and rendered over it at the end.
void Viewer::Draw() {
    if (!world_) {
        return;
    }
    engine::World& world = *world_;
    engine::Camera* camera = engine::Camera::Main(world);
    if (camera) {
        // The game's own screen maths (pointer rays, world-to-screen) should see this window.
        camera->pixelWidth = static_cast<float>(width_);
        camera->pixelHeight = static_cast<float>(height_);
    }
    view_ = MakeView(camera, width_, height_);
    std::vector<engine::Widget*> widgets = WidgetLayer::DrawList(world);
    ScreenTint tint;
    const std::size_t overlays = WidgetLayer::CountOverlays(widgets);
    // Has to run before the scene is drawn, because the tint it fills goes into the scene's own
    // colours.
    const std::size_t backdrops = WidgetLayer::FoldBackdrops(widgets, overlays, &tint);
    scene_->Draw(world, view_, camera ? camera->background : engine::Color{0.45f, 0.62f, 0.8f, 1}, tint);
    // The software rasteriser starts on the pixels only when asked to: let its threads finish the 3D
    // view while this one lays out the widgets.
    glFlush();

    ImGuiIO& io = ImGui::GetIO();
    // Drawable pixels and not window units, to match the pointer positions and the projection in
    // UiGl::Render.
    io.DisplaySize = ImVec2(static_cast<float>(width_), static_cast<float>(height_));
    std::uint64_t now = SDL_GetPerformanceCounter();
    // Dear ImGui requires a time step above zero, and two draws in quick succession could measure
    // none.
    io.DeltaTime = std::max(1e-4f, static_cast<float>(static_cast<double>(now - lastTicks_) /
                                                      static_cast<double>(SDL_GetPerformanceFrequency())));
    lastTicks_ = now;
    ImGui::NewFrame();
    ImDrawList& draw = *ImGui::GetBackgroundDrawList();
    // Later calls cover earlier ones, so this order is the stacking: hit numbers, overlays,
    // widgets, leaving widgets, joystick and, on top, the ads. DrawPops uses what the scene's Draw
    // has just gathered, so it cannot come before that.
    scene_->DrawPops(draw, view_);
    WidgetLayer::DrawOverlays(widgets, overlays, view_, tint, draw);
    widgets_.Draw(widgets, backdrops, view_, draw);
    widgets_.DrawLeaving(world, view_, draw);
    joystick_.Draw(draw);
    AdOverlay::Draw(Ads(), draw, width_, height_);
    ImGui::Render();
    uiGl_->Render(*ImGui::GetDrawData(), width_, height_);
}

// Belongs after the world has read this frame's input and before the next PollEvents adds to it.
void Viewer::EndFrame() {
    if (!world_) {
        return;
    }
    world_->input().EndFrame();
    if (audio_) {
        audio_->Update(*world_);
    }
}

void Viewer::Present() {
    SDL_GL_SwapWindow(window_);
}

// Call it after Draw and before Present: it reads the back buffer, whose contents are undefined
// once swapped.
Pixels Viewer::ReadPixels() const {
    Pixels out;
    out.width = width_;
    out.height = height_;
    std::vector<std::uint8_t> flipped(static_cast<std::size_t>(width_) * height_ * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, flipped.data());
    out.rgba.resize(flipped.size());
    std::size_t stride = static_cast<std::size_t>(width_) * 4;
    // OpenGL hands over the bottom row first and Pixels wants the top one, so the rows are copied
    // in reverse: at height 3, row 0 comes from row 2.
    for (int y = 0; y < height_; ++y) {
        std::copy_n(&flipped[static_cast<std::size_t>(height_ - 1 - y) * stride], stride,
                    &out.rgba[static_cast<std::size_t>(y) * stride]);
    }
    for (std::size_t i = 3; i < out.rgba.size(); i += 4) {
        out.rgba[i] = 255;  // the window is opaque whatever alpha the blending left behind
    }
    return out;
}

}  // namespace viewer
