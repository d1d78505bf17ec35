// What the window draws of widgets: their transforms and fades, and the overlays of the 3D view
// beneath the pages.

#include <gtest/gtest.h>

#include <cmath>

#include "app/viewer/Viewer.h"
#include "engine/Camera.h"
#include "engine/SceneObject.h"
#include "engine/Tween.h"
#include "engine/Widgets.h"
#include "platform/Prefs.h"
#include "screens/PageAnimation.h"
#include "tests/viewer/WindowFixture.h"

namespace viewer::test {
namespace {

constexpr engine::Color kBackground{0.4f, 0.6f, 0.8f, 1};

class WidgetDrawTest : public WindowFixture {
  protected:
    WidgetDrawTest() : WindowFixture(5) {}
    void SetUp() override {
        WindowFixture::SetUp();
        if (IsSkipped()) {
            return;
        }
        engine::SceneObject* camera = world_.CreateObject("camera");
        camera->SetTag("MainCamera");
        camera->AddComponent<engine::Camera>()->background = kBackground;
        camera->transform().SetPosition({0, 0, -10});
    }
    // Pixels of the window that are not the background, within the box (window pixels).
    int Painted(const Pixels& shot, int x0, int y0, int x1, int y1) const {
        const std::uint8_t bg[3] = {static_cast<std::uint8_t>(std::lround(kBackground.r * 255)),
                                    static_cast<std::uint8_t>(std::lround(kBackground.g * 255)),
                                    static_cast<std::uint8_t>(std::lround(kBackground.b * 255))};
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(shot.height, y1); ++y) {
            for (int x = std::max(0, x0); x < std::min(shot.width, x1); ++x) {
                const std::uint8_t* p = shot.At(x, y);
                if (std::abs(p[0] - bg[0]) > 3 || std::abs(p[1] - bg[1]) > 3 || std::abs(p[2] - bg[2]) > 3) {
                    ++n;
                }
            }
        }
        return n;
    }
    // The horizontal extent of pure red in row y.
    static std::pair<int, int> RedSpan(const Pixels& shot, int y) {
        int first = -1, last = -1;
        for (int x = 0; x < shot.width; ++x) {
            const std::uint8_t* p = shot.At(x, y);
            if (p[0] > 240 && p[1] < 15 && p[2] < 15) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        return {first, last};
    }
};

TEST_F(WidgetDrawTest, WidgetScaledToZeroLeavesNoPixels) {
    // Each kind of widget, alone in the middle of the window, drawn at scale 1 and then at 0.
    const engine::UiRect rect{0.4f, 0.4f, 0.2f, 0.2f};
    struct Case {
        const char* name;
        std::function<engine::Widget*(engine::SceneObject&)> make;
    };
    const Case cases[] = {
        {"plain image",
         [](engine::SceneObject& o) {
             auto* i = o.AddComponent<engine::Image>();
             i->color = engine::Color::Red();
             return i;
         }},
        {"icon image",
         [](engine::SceneObject& o) {
             auto* i = o.AddComponent<engine::Image>();
             i->sprite = "star";
             i->color = engine::Color::Yellow();
             return i;
         }},
        {"coin image",
         [](engine::SceneObject& o) {
             auto* i = o.AddComponent<engine::Image>();
             i->sprite = "coin";
             i->color = engine::Color::Yellow();
             return i;
         }},
        {"button",
         [](engine::SceneObject& o) {
             auto* b = o.AddComponent<engine::Button>();
             b->label = "BUY";
             b->icon = "coin";
             return b;
         }},
        {"text",
         [](engine::SceneObject& o) {
             auto* t = o.AddComponent<engine::Text>();
             t->text = "Hello";
             return t;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::SceneObject* object = world_.CreateObject(c.name);
        c.make(*object)->rect = rect;
        Frames(1);
        EXPECT_GT(Painted(window_->ReadPixels(), 0, 0, 1280, 720), 50) << "drawn at scale 1";
        object->transform().SetLocalScale({0, 0, 0});
        Frames(1);
        EXPECT_EQ(Painted(window_->ReadPixels(), 0, 0, 1280, 720), 0);
        // A parent scaled to nothing takes its children with it.
        object->transform().SetLocalScale({1, 1, 1});
        engine::SceneObject* page = world_.CreateObject("page");
        object->SetParent(page);
        page->transform().SetLocalScale({0, 0, 0});
        Frames(1);
        EXPECT_EQ(Painted(window_->ReadPixels(), 0, 0, 1280, 720), 0) << "under a parent at scale 0";
        world_.Destroy(page);
        Frames(1);
    }
}

TEST_F(WidgetDrawTest, TweenedWidgetIsAtItsMidpointHalfwayThrough) {
    // A red bar 128 pixels wide, centred at x = 640, row 360.
    const engine::UiRect rect{0.45f, 0.45f, 0.1f, 0.1f};
    struct Case {
        const char* name;
        std::function<void(engine::Tweens&, engine::SceneObject&)> start;
        int left, right;  // the drawn span halfway through
    };
    const Case cases[] = {
        // 200 layout pixels to the right over a second: 100 at half time (the window is 720 high).
        {"move",
         [](engine::Tweens& t, engine::SceneObject& o) {
             t.MoveLocal(o, {200, 0, 0}, 1.0f).SetEase(engine::Ease::Linear);
         },
         576 + 100, 703 + 100},
        // From nothing to full size about its centre: half as wide.
        {"scale",
         [](engine::Tweens& t, engine::SceneObject& o) {
             t.Scale(o, 1.0f, 1.0f).From(engine::Vec3{0, 0, 0}).SetEase(engine::Ease::Linear);
         },
         608, 671},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::SceneObject* object = world_.CreateObject(c.name);
        auto* image = object->AddComponent<engine::Image>();
        image->rect = rect;
        image->color = engine::Color::Red();
        Frames(1);
        auto [restLeft, restRight] = RedSpan(window_->ReadPixels(), 360);
        EXPECT_NEAR(restLeft, 576, 1);
        EXPECT_NEAR(restRight, 703, 1);
        c.start(engine::Tweens::Of(world_), *object);
        Frames(30);
        auto [left, right] = RedSpan(window_->ReadPixels(), 360);
        EXPECT_NEAR(left, c.left, 3);
        EXPECT_NEAR(right, c.right, 3);
        world_.Destroy(object);
        Frames(1);
    }

    // A fade halfway: the colour half over the background.
    auto* fading = world_.CreateObject("fade")->AddComponent<engine::Image>();
    fading->rect = rect;
    fading->color = engine::Color::Red();
    engine::Tweens::Of(world_).Fade(*fading, 0.0f, 1.0f).SetEase(engine::Ease::Linear);
    Frames(30);
    const Pixels shot = window_->ReadPixels();
    const std::uint8_t* p = shot.At(640, 360);
    EXPECT_NEAR(p[0], 255 * 0.5 + 0.4 * 255 * 0.5, 8);
    EXPECT_NEAR(p[2], 0.8 * 255 * 0.5, 8);
}

TEST_F(WidgetDrawTest, TurnedWidgetTurnsAboutItsCentre) {
    // A red bar 256 x 36 pixels centred in the window, turned a quarter: 36 wide and 256 high.
    engine::SceneObject* object = world_.CreateObject("bar");
    auto* image = object->AddComponent<engine::Image>();
    image->rect = {0.4f, 0.475f, 0.2f, 0.05f};
    image->color = engine::Color::Red();
    object->transform().SetLocalRotation(engine::Quat::Euler(0, 0, 90));
    Frames(1);
    const Pixels shot = window_->ReadPixels();
    auto [left, right] = RedSpan(shot, 360);
    EXPECT_NEAR(right - left + 1, 36, 3);
    EXPECT_NEAR((left + right) / 2, 640, 2);
    int top = -1, bottom = -1;
    for (int y = 0; y < shot.height; ++y) {
        const std::uint8_t* p = shot.At(640, y);
        if (p[0] > 240 && p[1] < 15 && p[2] < 15) {
            top = top < 0 ? y : top;
            bottom = y;
        }
    }
    EXPECT_NEAR(bottom - top + 1, 256, 3);
    EXPECT_NEAR((top + bottom) / 2, 360, 2);
}

TEST_F(WidgetDrawTest, HealthBarLiesUnderThePagesAndOnlyWhereItsObjectIsSeen) {
    // A fighter in front of the camera with a green bar floating over it, made after the page so
    // that by draw order alone it would be on top.
    auto* backdrop = world_.CreateObject("page")->AddComponent<engine::Image>();
    backdrop->rect = {0, 0, 1, 1};
    backdrop->color = {0, 0, 0, 0};
    engine::SceneObject* fighter = world_.CreateObject("fighter");
    engine::SceneObject* holder = world_.CreateObject("HealthBar", fighter);
    auto* bar = world_.CreateObject("Fill", holder)->AddComponent<engine::Image>();
    bar->color = engine::Color::Green();
    bar->order = 10;
    auto barPixels = [&] {
        Frames(1);
        Pixels shot = window_->ReadPixels();
        int n = 0;
        for (int y = 0; y < shot.height; ++y) {
            for (int x = 0; x < shot.width; ++x) {
                const std::uint8_t* p = shot.At(x, y);
                n += p[1] > 100 && p[1] > p[0] + 60 && p[1] > p[2] + 60;
            }
        }
        return n;
    };
    EXPECT_GT(barPixels(), 300) << "with no page over it";

    backdrop->color = {0, 0, 0, 0.5f};
    EXPECT_GT(barPixels(), 300) << "under a see-through page, dimmed with the level";
    backdrop->color = {0, 0, 0, 1};
    EXPECT_EQ(barPixels(), 0) << "under an opaque page";

    backdrop->color = {0, 0, 0, 0};
    fighter->transform().SetPosition({0, 0, -20});
    EXPECT_EQ(barPixels(), 0) << "behind the camera";
    fighter->transform().SetPosition({60, 0, 10});
    EXPECT_EQ(barPixels(), 0) << "off to the side";
}

// A page hidden by the game is inactive at once (whoever hid it sees it gone, and it takes no press),
// but the window draws it a moment longer, fading out, and then no more.
TEST_F(WidgetDrawTest, AHiddenPageFadesOutTakingNoPress) {
    engine::SceneObject* page = world_.CreateObject("page");
    page->AddComponent<PageAnimation>();
    auto* panel = page->AddComponent<engine::Image>();
    panel->rect = {0.3f, 0.3f, 0.4f, 0.4f};
    panel->color = engine::Color::Red();
    int pressed = 0;
    auto* button = world_.CreateObject("button", page)->AddComponent<engine::Button>();
    button->rect = {0.45f, 0.45f, 0.1f, 0.1f};
    button->onClick.Add([&] { ++pressed; });
    Frames(20);
    const int shown = Painted(window_->ReadPixels(), 0, 0, 1280, 720);
    ASSERT_GT(shown, 50000);

    page->SetActive(false);
    Frames(1);
    const int fading = Painted(window_->ReadPixels(), 0, 0, 1280, 720);
    EXPECT_GT(fading, shown / 2) << "drawn on, fading";
    PushMouse(SDL_MOUSEBUTTONDOWN, 640, 360);
    PushMouse(SDL_MOUSEBUTTONUP, 640, 360);
    Frames(2);
    EXPECT_EQ(pressed, 0) << "a fading page takes no press";
    Frames(8);  // past 150 ms
    EXPECT_EQ(Painted(window_->ReadPixels(), 0, 0, 1280, 720), 0);
}

}  // namespace
}  // namespace viewer::test
