/*
 * Drives a real window over a small world: mouse and text events go into SDL's queue, a frame
 * takes them, and the test then checks widget state, counters filled by callbacks, or pixels read
 * back. Events must be pushed before the frame that is to handle them, and pixels read after it.
 * Tests of the runner close the fixture's window first, let the runner play its frames, and judge
 * its return code, the game clock or the PNG or GIF it wrote. Tests that play ads lend the world a
 * local ad client and withdraw it before it goes out of scope.
 */
#include <SDL.h>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>

#include "app/Runner.h"
#include "app/Session.h"
#include "app/viewer/AdOverlay.h"
#include "app/viewer/Viewer.h"
#include "app/viewer/WindowRunner.h"
#include "content/Scenes.h"
#include "engine/Camera.h"
#include "engine/Effects.h"
#include "engine/Joystick.h"
#include "engine/SceneObject.h"
#include "platform/Device.h"
#include "platform/Prefs.h"
#include "platform/Settings.h"
#include "platform/ads/AdClient.h"
#include "tests/viewer/WindowFixture.h"

namespace viewer::test {
namespace {

class ViewerTest : public WindowFixture {
  protected:
    // The window size is left to the fixture. The fixed pixel positions used below, such as
    // 1270,710, count on it being 1280 by 720.
    ViewerTest() : WindowFixture(3) {}

    // A click at the centre of a widget as it is drawn.
    void ClickAt(const engine::UiRect& r) {
        // A rectangle is in fractions of the window: {0.4, 0.4, 0.2, 0.2} on 1280 by 720 is
        // clicked at 640,360. Press and release are both queued before the one frame, so that
        // frame sees the whole click.
        float x = (r.x + r.width / 2) * static_cast<float>(window_->width());
        float y = (r.y + r.height / 2) * static_cast<float>(window_->height());
        PushMouse(SDL_MOUSEBUTTONDOWN, x, y);
        PushMouse(SDL_MOUSEBUTTONUP, x, y);
        Frames(1);
    }
    // The button keeps the pointer to the counter, so the counter must outlive it. A higher order
    // puts a button on top of those with a lower one, which is how the covering button gets its
    // click.
    engine::Button* MakeButton(const std::string& name, engine::UiRect rect, int* clicks, int order = 0) {
        auto* b = world_.CreateObject(name)->AddComponent<engine::Button>();
        b->rect = rect;
        b->order = order;
        b->onClick.Add([clicks] { ++*clicks; });
        return b;
    }
};

// Colours match when they point the same way in RGB: lighting and a dimming overlay scale a
// colour, they do not turn it.
double ColourAngle(const std::uint8_t* px, engine::Color c) {
    // Both colours are treated as vectors, and the result is the angle between them in degrees.
    // Dark red against full red gives 0, while grey against full red gives acos(1 / sqrt 3), about
    // 55.
    double a[3] = {px[0] / 255.0, px[1] / 255.0, px[2] / 255.0};
    double b[3] = {c.r, c.g, c.b};
    double dot = 0, la = 0, lb = 0;
    for (int i = 0; i < 3; ++i) {
        dot += a[i] * b[i];
        la += a[i] * a[i];
        lb += b[i] * b[i];
    }
    // Black has no direction, and dividing by its length would fail. Two blacks count as equal;
    // black against a colour gives 90, the widest angle two colours without negative channels can
    // have.
    if (la < 1e-9 || lb < 1e-9) {
        return la < 1e-9 && lb < 1e-9 ? 0 : 90;
    }
    // Rounding can push the quotient slightly above 1, where acos returns NaN; the min prevents
    // that.
    return std::acos(std::min(1.0, dot / std::sqrt(la * lb))) * 180 / engine::kPi;
}

TEST_F(ViewerTest, LevelSceneShowsTheSquadLeaderInItsColour) {
    content::RegisterScenes(world_);
    ASSERT_TRUE(world_.LoadSceneNow("GamePlay"));
    // Three seconds of play, so that the picture is of a running level and not of its first frame.
    Frames(180);
    if (world_.FindObjectsOfType<engine::Renderer>().empty()) {
        GTEST_SKIP() << "the level has no visual shapes yet";
    }
    Pixels shot = window_->ReadPixels();
    ASSERT_EQ(shot.width, 1280);
    ASSERT_EQ(shot.height, 720);
    std::set<std::uint32_t> colours;
    // Every eighth pixel each way gives 160 by 90 samples, enough to tell a drawn level from a
    // blank one without visiting all 921,600 pixels. Each colour is packed into one number so that
    // the set counts distinct ones.
    for (int y = 0; y < shot.height; y += 8) {
        for (int x = 0; x < shot.width; x += 8) {
            const std::uint8_t* p = shot.At(x, y);
            colours.insert(static_cast<std::uint32_t>(p[0] << 16 | p[1] << 8 | p[2]));
        }
    }
    EXPECT_GT(colours.size(), 1u) << "the level is one flat colour";

    engine::SceneObject* leader = world_.FindWithTag("Player");
    if (!leader) {
        GTEST_SKIP() << "the level has no squad leader (no object tagged Player) yet";
    }
    const engine::Renderer* body = leader->GetComponentInChildren<engine::Renderer>();
    ASSERT_NE(body, nullptr) << "the squad leader has no visual shape";
    // The leader's model stands on its object's position; its coat is a metre up.
    engine::Vec3 at =
        ProjectToWindow(window_->view(), body->object().transform().position() + engine::Vec3{0, 1.0f, 0});
    ASSERT_GT(at.z, 0) << "the leader is behind the camera";
    int x = static_cast<int>(at.x), y = static_cast<int>(at.y);
    // The two-pixel margin keeps the 5 by 5 block sampled below inside the picture.
    ASSERT_TRUE(x >= 2 && x < shot.width - 2 && y >= 2 && y < shot.height - 2) << "the leader is off screen";
    double best = 180;
    // The closest match of the 25 pixels counts, so an edge or a small detail exactly at the
    // projected point does not fail the test.
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            best = std::min(best, ColourAngle(shot.At(x + dx, y + dy), body->material.color));
        }
    }
    const std::uint8_t* px = shot.At(x, y);
    EXPECT_LT(best, 8.0) << "pixel " << int(px[0]) << "," << int(px[1]) << "," << int(px[2]) << " at " << x
                         << "," << y;
}

TEST_F(ViewerTest, FullScreenBackdropVeilsTheViewButNotTheWidgetsAfterIt) {
    engine::SceneObject* camera = world_.CreateObject("camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<engine::Camera>()->background = {0.4f, 0.6f, 0.8f, 1};
    // From ten units back the box at the origin fills the middle of the window, while the corners
    // show plain background. Both are sampled below.
    camera->transform().SetPosition({0, 0, -10});
    auto* box = world_.CreateObject("box")->AddComponent<engine::Renderer>();
    box->material.color = engine::Color::Red();
    box->size = {3, 3, 3};
    Frames(1);
    // The picture without a veil is the baseline for every case, so nothing else in the scene may
    // change between the cases.
    Pixels clear = window_->ReadPixels();

    struct Case {
        const char* name;
        engine::Color veil;
        bool partial;  // the veil leaves a strip of the window uncovered
    };
    const Case cases[] = {
        {"black, half", {0, 0, 0, 0.5f}, false},
        {"white, a quarter", {1, 1, 1, 0.25f}, false},
        {"black, not full-screen", {0, 0, 0, 0.5f}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* veil = world_.CreateObject("veil")->AddComponent<engine::Image>();
        // The partial veil starts a tenth of the way down and leaves the top 72 rows of 720 bare.
        // Pixel 20,20 lies in that strip, while the two blended samples at heights 700 and 360 are
        // covered in every case.
        veil->rect = c.partial ? engine::UiRect{0, 0.1f, 1, 0.9f} : engine::UiRect{0, 0, 1, 1};
        veil->color = c.veil;
        auto* patch = world_.CreateObject("patch")->AddComponent<engine::Image>();
        // The patch is created after the veil and covers 1152..1280 by 648..720. It must come out
        // as pure green, since a veil drawn over it would tint it.
        patch->rect = {0.9f, 0.9f, 0.1f, 0.1f};
        patch->color = engine::Color::Green();
        Frames(1);
        Pixels veiled = window_->ReadPixels();
        // Background at a corner, the box in the middle: blended as a veil drawn over them would be.
        for (auto [x, y] : {std::pair{20, 700}, std::pair{640, 360}}) {
            for (int ch = 0; ch < 3; ++ch) {
                float under = clear.At(x, y)[ch] / 255.0f;
                float tint = ch == 0 ? c.veil.r : ch == 1 ? c.veil.g : c.veil.b;
                // Ordinary alpha blending: a white veil of a quarter over the background's red of
                // 0.4 gives 0.4 * 0.75 + 0.25 = 0.55. The tolerance of 0.025 is about six steps of
                // 255.
                float expected = under * (1 - c.veil.a) + tint * c.veil.a;
                EXPECT_NEAR(veiled.At(x, y)[ch] / 255.0f, expected, 0.025f)
                    << x << "," << y << " channel " << ch;
            }
        }
        if (c.partial) {
            EXPECT_EQ(std::vector<std::uint8_t>(veiled.At(20, 20), veiled.At(20, 20) + 3),
                      std::vector<std::uint8_t>(clear.At(20, 20), clear.At(20, 20) + 3));
        }
        const std::uint8_t* green = veiled.At(1270, 710);
        EXPECT_EQ(std::vector<int>({green[0], green[1], green[2]}), std::vector<int>({0, 255, 0}));
        // Both widgets go before the next case, or its veil would be blended over this one and
        // darken the picture twice.
        world_.Destroy(&veil->object());
        world_.Destroy(&patch->object());
        Frames(1);
    }
}

TEST_F(ViewerTest, ClickAtAButtonsDrawnPlaceCallsOnlyTheButtonOnTop) {
    struct Case {
        const char* name;
        bool interactable, active, covered;
        int expectedClicks;
        float pageAlpha = 0;  // a full-screen page drawn over the button, when above 0
    };
    const Case cases[] = {
        {"plain", true, true, false, 1},
        {"not interactable", false, true, false, 0},
        {"inactive", true, false, false, 0},
        {"under a later-drawn button", true, true, true, 0},
        {"under an opaque full-screen page", true, true, false, 0, 1},
        // A page's veil puts its page in front: the HUD under the chest page takes no press.
        {"under a page's veil", true, true, false, 0, 0.35f},
        {"under a faint tint", true, true, false, 1, 0.2f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int clicks = 0, coverClicks = 0;
        // The button's centre is at 0.7, 0.15. The cover spans 0.65..0.75 by 0.05..0.35, so the
        // single click lies inside both and only the drawing order decides who gets it.
        engine::UiRect rect{0.6f, 0.1f, 0.2f, 0.1f};
        engine::Button* button = MakeButton(c.name, rect, &clicks);
        button->interactable = c.interactable;
        button->object().SetActive(c.active);
        engine::Button* cover =
            c.covered ? MakeButton("cover", {0.65f, 0.05f, 0.1f, 0.3f}, &coverClicks, 1) : nullptr;
        engine::Image* page = nullptr;
        // The page takes the press at an alpha of 1 and of 0.35 but lets it through at 0.2, so the
        // limit between a veil and a mere tint lies somewhere between the last two.
        if (c.pageAlpha > 0) {
            page = world_.CreateObject("page")->AddComponent<engine::Image>();
            page->rect = {0, 0, 1, 1};
            page->color = {0.1f, 0.1f, 0.1f, c.pageAlpha};
        }
        ClickAt(rect);
        EXPECT_EQ(clicks, c.expectedClicks);
        EXPECT_EQ(coverClicks, c.covered ? 1 : 0);
        world_.Destroy(&button->object());
        if (cover) {
            world_.Destroy(&cover->object());
        }
        if (page) {
            world_.Destroy(&page->object());
        }
        Frames(1);
    }
}

TEST_F(ViewerTest, SettingsButtonOfTheLevelOpensTheSettingsPage) {
    content::RegisterScenes(world_);
    ASSERT_TRUE(world_.LoadSceneNow("GamePlay"));
    Frames(2);
    // The page starts inactive, so an ordinary search for active objects would not do.
    engine::SceneObject* settings = world_.FindIncludingInactive("Settings_Page");
    ASSERT_NE(settings, nullptr);
    engine::Button* open = nullptr;
    for (engine::Button* b : world_.FindObjectsOfType<engine::Button>()) {
        std::string name = b->object().name();
        // Leaving out the first letter matches both "Settings" and "settings". This pass prefers a
        // button for which no parent Image is found, and the last match wins.
        if (b->isActiveAndEnabled() && name.find("etting") != std::string::npos &&
            !b->object().GetComponentInParent<engine::Image>()) {
            open = b;
        }
    }
    // Used only when the first pass found nothing. Here the first match wins, because the test on
    // open stops any later one.
    for (engine::Button* b : world_.FindObjectsOfType<engine::Button>()) {
        if (!open && b->isActiveAndEnabled() && b->object().name().find("etting") != std::string::npos) {
            open = b;
        }
    }
    if (!open) {
        GTEST_SKIP() << "the in-game page has no settings button yet";
    }
    ASSERT_FALSE(settings->activeSelf());
    ClickAt(open->rect);
    EXPECT_TRUE(settings->activeSelf());
}

TEST_F(ViewerTest, SliderToggleAndInputFieldFollowThePointerAndKeys) {
    auto* slider = world_.CreateObject("slider")->AddComponent<engine::Slider>();
    slider->rect = {0.1f, 0.1f, 0.4f, 0.05f};
    // A slider value from 0 to 1 can never be -1, so a callback that was not called shows up in
    // the check below.
    float reported = -1;
    slider->onValueChanged.Add([&](float v) { reported = v; });
    auto* toggle = world_.CreateObject("toggle")->AddComponent<engine::Toggle>();
    toggle->rect = {0.6f, 0.1f, 0.05f, 0.05f};
    auto* field = world_.CreateObject("field")->AddComponent<engine::InputField>();
    field->rect = {0.1f, 0.3f, 0.4f, 0.08f};
    field->characterLimit = 4;
    std::string submitted;
    field->onEndEdit.Add([&](const std::string& t) { submitted = t; });

    float w = static_cast<float>(window_->width()), h = static_cast<float>(window_->height());
    // The track runs from 0.1 to 0.5 of the width. The press is at 0.2, a quarter along it, and
    // the drag ends at 0.4, three quarters along, hence the expected value of 0.75.
    PushMouse(SDL_MOUSEBUTTONDOWN, (0.1f + 0.4f * 0.25f) * w, 0.125f * h);
    PushMouse(SDL_MOUSEMOTION, (0.1f + 0.4f * 0.75f) * w,
              0.5f * h);  // a drag leaves the track: still follows
    PushMouse(SDL_MOUSEBUTTONUP, (0.1f + 0.4f * 0.75f) * w, 0.5f * h);
    Frames(1);
    EXPECT_NEAR(slider->value, 0.75f, 0.01f);
    EXPECT_NEAR(reported, 0.75f, 0.01f);

    ClickAt(toggle->rect);
    EXPECT_TRUE(toggle->isOn);
    ClickAt(toggle->rect);
    EXPECT_FALSE(toggle->isOn);

    // The click gives the field the keyboard; the text event that follows carries no position of
    // its own.
    ClickAt(field->rect);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    std::snprintf(text.text.text, sizeof(text.text.text), "%s", "héllo");
    SDL_PushEvent(&text);
    Frames(1);
    // The typed word has five characters but six bytes in UTF-8. Four characters are kept, which
    // are five bytes; a limit on bytes would have dropped one letter more.
    EXPECT_EQ(field->text, "héll") << "the character limit counts characters, not bytes";
    // Typing changes the text at once, but the callback has to wait until the edit ends.
    EXPECT_EQ(submitted, "");
    ClickAt({0.9f, 0.02f, 0.01f, 0.01f});  // a click elsewhere ends the edit
    EXPECT_EQ(submitted, "héll");
}

TEST_F(ViewerTest, DragOnTheLowerHalfSteersTheJoystick) {
    auto* stick = world_.CreateObject("stick")->AddComponent<engine::Joystick>();
    float w = static_cast<float>(window_->width()), h = static_cast<float>(window_->height());
    PushMouse(SDL_MOUSEBUTTONDOWN, 0.5f * w, 0.2f * h);  // upper half: no steering
    PushMouse(SDL_MOUSEMOTION, 0.9f * w, 0.2f * h);
    Frames(1);
    EXPECT_EQ(stick->Horizontal(), 0);
    // The first press has to end before the second begins, since the place of the press decides
    // whether a drag steers.
    PushMouse(SDL_MOUSEBUTTONUP, 0.9f * w, 0.2f * h);
    PushMouse(SDL_MOUSEBUTTONDOWN, 0.5f * w, 0.8f * h);
    // The drag is 512 pixels to the right, far beyond the stick's reach of 0.12 * 720, about 86
    // pixels, so the deflection stops at 1. The height stays the same, so the vertical part is 0.
    PushMouse(SDL_MOUSEMOTION, 0.9f * w, 0.8f * h);
    Frames(1);
    EXPECT_FLOAT_EQ(stick->Horizontal(), 1);
    EXPECT_FLOAT_EQ(stick->Vertical(), 0);
    EXPECT_GT(world_.input().mousePosition.y, 0) << "the pointer goes to the world too";
    PushMouse(SDL_MOUSEBUTTONUP, 0.9f * w, 0.8f * h);
    Frames(1);
    EXPECT_EQ(stick->Horizontal(), 0) << "letting go centres the stick";
}

TEST_F(ViewerTest, ClipboardIsTheWindowsWhileItIsOpen) {
    platform::SetClipboard("PEBBLE-CODE-1");
    char* seen = SDL_GetClipboardText();
    EXPECT_STREQ(seen, "PEBBLE-CODE-1");
    // SDL hands over its own allocation, which the caller has to release with SDL_free.
    SDL_free(seen);
    // Setting the text through SDL bypasses the platform layer, so the read below passes only if
    // it asks the window system and does not return a remembered copy.
    SDL_SetClipboardText("from another program");
    EXPECT_EQ(platform::GetClipboard(), "from another program");
    window_.reset();
    platform::SetClipboard("headless");
    EXPECT_EQ(platform::GetClipboard(), "headless") << "closing the window puts the in-memory clipboard back";
}

TEST_F(ViewerTest, AdCoversTheScreenTakesTapsAndClosesOnItsCloseButton) {
    platform::SandboxAdSettings sandbox;
    // Without a delay the ad is ready within the few frames below, and with five seconds to run it
    // is still playing when the test closes it.
    sandbox.loadDelaySeconds = 0;
    sandbox.adLengthSeconds = 5;
    platform::ads::AdClient ads(world_, sandbox);
    world_.services().Provide(ads);
    ads.SetSdkKey(platform::Settings::kDefaultSdkKey);
    ads.InitializeSdk();
    Frames(2);
    ASSERT_TRUE(ads.IsInitialized());
    const std::string unit = world_.services().Get<platform::Settings>().rewardedAdUnitId;
    ads.LoadRewardedAd(unit);
    Frames(3);
    ASSERT_TRUE(ads.IsRewardedAdReady(unit));
    int hidden = 0, rewards = 0, taps = 0, pageClicks = 0;
    ads.rewarded.hidden.Add([&](const std::string&, const platform::ads::AdInfo&) { ++hidden; });
    ads.rewarded.clicked.Add([&](const std::string&, const platform::ads::AdInfo&) { ++taps; });
    ads.rewarded.receivedReward.Add(
        [&](const std::string&, const platform::ads::AdReward&, const platform::ads::AdInfo&) { ++rewards; });
    engine::UiRect middle{0.4f, 0.4f, 0.2f, 0.2f};
    MakeButton("page button", middle, &pageClicks);
    Frames(1);
    Pixels page = window_->ReadPixels();
    // Copied now because the ad is compared with the same corner pixel later. The corner is far
    // from both the page's button and the middle of the window.
    std::vector<std::uint8_t> before(page.At(20, 700), page.At(20, 700) + 3);

    ads.ShowRewardedAd(unit);
    Frames(2);
    ASSERT_TRUE(ads.overlay().showing);
    Pixels ad = window_->ReadPixels();
    EXPECT_NE(std::vector<std::uint8_t>(ad.At(20, 700), ad.At(20, 700) + 3), before)
        << "the ad covers the whole window";
    // The same spot as the page's button, so the press would count there if the ad let it through.
    // The ad takes it as a tap and stays open.
    ClickAt(middle);
    Frames(2);
    EXPECT_EQ(pageClicks, 0) << "the page under the ad gets no press";
    EXPECT_EQ(taps, 1);
    EXPECT_TRUE(ads.overlay().showing);

    // The close button comes in window pixels, not in fractions as widgets do, so its centre is
    // pushed directly and not through ClickAt.
    AdOverlay::Rect close = AdOverlay::CloseButton(window_->width(), window_->height());
    PushMouse(SDL_MOUSEBUTTONDOWN, (close.x0 + close.x1) / 2, (close.y0 + close.y1) / 2);
    PushMouse(SDL_MOUSEBUTTONUP, (close.x0 + close.x1) / 2, (close.y0 + close.y1) / 2);
    Frames(3);
    EXPECT_FALSE(ads.overlay().showing);
    EXPECT_EQ(hidden, 1);
    EXPECT_EQ(rewards, 0) << "closed before its end, a rewarded ad pays nothing";
    // The client is a local variable, so the world must stop offering it before it is destroyed at
    // the end of the test.
    world_.services().Withdraw(ads);
}

TEST_F(ViewerTest, AtAPlayersWindowAFinishedAdWaitsForCloseAndThenPays) {
    ViewerConfig config;
    config.audio = false;
    config.vsync = false;
    config.interactive = true;
    std::string error;
    // The old window is closed before the new one opens. Assigning directly would open the second
    // while the first still existed, because the right side is evaluated first.
    window_.reset();
    window_ = Viewer::Open(config, &error);
    ASSERT_NE(window_, nullptr) << error;
    window_->Attach(world_);
    platform::SandboxAdSettings sandbox;
    sandbox.loadDelaySeconds = 0;
    // A tenth of a second is about six frames, so the ad has ended long before the thirty frames
    // below are over.
    sandbox.adLengthSeconds = 0.1;
    platform::ads::AdClient ads(world_, sandbox);
    world_.services().Provide(ads);
    ads.SetSdkKey(platform::Settings::kDefaultSdkKey);
    ads.InitializeSdk();
    Frames(2);
    const std::string unit = world_.services().Get<platform::Settings>().rewardedAdUnitId;
    ads.LoadRewardedAd(unit);
    Frames(3);
    int rewards = 0;
    ads.rewarded.receivedReward.Add(
        [&](const std::string&, const platform::ads::AdReward&, const platform::ads::AdInfo&) { ++rewards; });
    ads.ShowRewardedAd(unit);
    Frames(30);  // half a second, well past the ad's end
    EXPECT_TRUE(ads.overlay().showing) << "the player closes a finished ad";
    AdOverlay::Rect close = AdOverlay::CloseButton(window_->width(), window_->height());
    PushMouse(SDL_MOUSEBUTTONDOWN, (close.x0 + close.x1) / 2, (close.y0 + close.y1) / 2);
    PushMouse(SDL_MOUSEBUTTONUP, (close.x0 + close.x1) / 2, (close.y0 + close.y1) / 2);
    Frames(3);
    EXPECT_FALSE(ads.overlay().showing);
    EXPECT_EQ(rewards, 1);
    world_.services().Withdraw(ads);
}

// Reads a PNG written by the screenshot path back: its size and its decompressed rows.
struct PngRead {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> rows;
};
// A file that is missing or lacks the PNG signature leaves the size at 0, and data that does not
// inflate leaves the rows empty. The caller's checks on size and rows therefore catch both.
PngRead ReadPng(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
    PngRead out;
    const std::uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (bytes.size() < 8 || !std::equal(signature, signature + 8, bytes.begin())) {
        return out;
    }
    auto u32 = [&](std::size_t at) {
        return std::uint32_t(bytes[at]) << 24 | std::uint32_t(bytes[at + 1]) << 16 |
               std::uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    std::vector<std::uint8_t> idat;
    // A chunk is its data plus 12 bytes for length, type and checksum. The header chunk at offset
    // 8 holds 13 bytes, so the next one starts at 8 + 12 + 13 = 33.
    for (std::size_t at = 8; at + 12 <= bytes.size();) {
        std::uint32_t len = u32(at);
        std::string type(bytes.begin() + static_cast<long>(at + 4),
                         bytes.begin() + static_cast<long>(at + 8));
        const std::uint8_t* data = bytes.data() + at + 8;
        // The checksum covers the type as well as the data but not the length, hence the start at
        // 4 and the extra 4 bytes.
        EXPECT_EQ(crc32(0, bytes.data() + at + 4, len + 4), u32(at + 8 + len)) << type;
        if (type == "IHDR") {
            out.width = u32(at + 8);
            out.height = u32(at + 12);
        } else if (type == "IDAT") {
            // The compressed stream may be split over several chunks, so the pieces are joined in
            // file order before inflating.
            idat.insert(idat.end(), data, data + len);
        }
        at += 12 + len;
    }
    // Each row is one filter byte plus four bytes per pixel. At 1280 by 720 that is 5121 * 720 =
    // 3,687,120 bytes, and uncompress needs this room in advance.
    uLongf size = static_cast<uLongf>(out.width * 4 + 1) * out.height;
    out.rows.resize(size);
    if (uncompress(out.rows.data(), &size, idat.data(), static_cast<uLong>(idat.size())) != Z_OK) {
        out.rows.clear();
    }
    return out;
}

TEST_F(ViewerTest, ScreenshotOptionWritesTheLastFrameAsPng) {
    window_.reset();  // the runner opens its own window
    engine::SceneObject* camera = world_.CreateObject("camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<engine::Camera>();
    camera->transform().SetPosition({0, 0, -10});
    auto* box = world_.CreateObject("marker")->AddComponent<engine::Renderer>();
    box->material.color = engine::Color::Red();
    box->size = {3, 3, 3};
    box->object().transform().SetPosition({0, 0, 0});
    // The process id in the name keeps test processes running side by side from writing the same
    // file.
    auto path = std::filesystem::temp_directory_path() / ("pebble-shot-" + std::to_string(getpid()) + ".png");
    app::Options options;
    options.screenshot = path;
    options.frames = 3;
    int before = 0;
    ASSERT_EQ(app::RunInWindow(options, world_,
                               [&] {
                                   ++before;
                                   return true;
                               }),
              0);
    // The callback runs once per frame, and its true lets the run go on to the frame limit.
    EXPECT_EQ(before, 3);
    PngRead png = ReadPng(path);
    std::filesystem::remove(path);
    ASSERT_EQ(png.width, 1280u);
    ASSERT_EQ(png.height, 720u);
    ASSERT_EQ(png.rows.size(), (1280u * 4 + 1) * 720u);
    // The box sits in the middle of the picture, red on the camera's background.
    auto pixel = [&](std::uint32_t x, std::uint32_t y) { return &png.rows[(1280u * 4 + 1) * y + 1 + x * 4]; };
    // The lookup skips the filter byte at the start of each row and reads the bytes as plain
    // colours, which holds only while the writer leaves the rows unfiltered.
    const std::uint8_t* centre = pixel(640, 360);
    // Lighting may darken the box, so red only has to be more than twice the stronger of the other
    // two channels.
    EXPECT_GT(centre[0], 2 * std::max(centre[1], centre[2]))
        << int(centre[0]) << "," << int(centre[1]) << "," << int(centre[2]);
    EXPECT_NE(std::vector<std::uint8_t>(centre, centre + 3),
              std::vector<std::uint8_t>(pixel(0, 0), pixel(0, 0) + 3));
}

TEST_F(ViewerTest, RecordOptionWritesEveryThirdFrameAsALoopingGifAndClicksPressButtons) {
    window_.reset();  // the runner opens its own window
    engine::SceneObject* camera = world_.CreateObject("camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<engine::Camera>()->background = {0, 0, 1, 1};
    camera->transform().SetPosition({0, 0, -10});
    int clicks = 0;
    engine::Button* button = MakeButton("Press", {0.4f, 0.4f, 0.2f, 0.2f}, &clicks);
    // The button turns the picture red once pressed.
    button->onClick.Add([this] {
        auto* veil = world_.CreateObject("veil")->AddComponent<engine::Image>();
        // Opaque and over the whole window, so even the corner sampled in the GIF turns from the
        // camera's blue to red.
        veil->rect = {0, 0, 1, 1};
        veil->color = engine::Color::Red();
        veil->order = 10;
    });
    auto path = std::filesystem::temp_directory_path() / ("pebble-rec-" + std::to_string(getpid()) + ".gif");
    app::Options options;
    options.record = path;
    options.frames = 9;
    auto* field = world_.CreateObject("Name")->AddComponent<engine::InputField>();
    field->rect = {0.1f, 0.1f, 0.2f, 0.1f};
    std::string submitted;
    field->onEndEdit.Add([&](const std::string& t) { submitted = t; });
    // The press is set for 4, between the recorded frames 3 and 6, so the last image must show its
    // effect. The entry naming no existing button must not make the run fail, and the one with a
    // text types into the field.
    options.clicks = {{"Press", 4, std::nullopt}, {"NoSuchButton", 5, std::nullopt}, {"Name", 2, "Pebbler"}};
    ASSERT_EQ(app::RunInWindow(options, world_, [] { return true; }), 0);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(submitted, "Pebbler") << "typed into the field, and the edit ended";

    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(gif, nullptr) << GifErrorString(error);
    // Slurp reads the whole file into memory; the image count and the saved images below are
    // filled in by it.
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    // Half the window's 1280 by 720 in each direction.
    EXPECT_EQ(gif->SWidth, 640);
    EXPECT_EQ(gif->SHeight, 360);
    ASSERT_EQ(gif->ImageCount, 3);  // frames 0, 3 and 6
    auto colourAt = [&](int image, int x, int y) {
        // A pixel is an index into the shared colour table. Stepping rows by the screen's width is
        // right only as long as every image covers the whole screen.
        const SavedImage& frame = gif->SavedImages[image];
        const GifColorType c = gif->SColorMap->Colors[frame.RasterBits[y * gif->SWidth + x]];
        return std::vector<int>{c.Red, c.Green, c.Blue};
    };
    EXPECT_EQ(colourAt(0, 10, 10), (std::vector<int>{0, 0, 255})) << "before the press";
    EXPECT_EQ(colourAt(2, 10, 10), (std::vector<int>{255, 0, 0})) << "after the press";
    bool loops = false;
    for (int i = 0; i < gif->SavedImages[0].ExtensionBlockCount; ++i) {
        const ExtensionBlock& e = gif->SavedImages[0].ExtensionBlocks[i];
        // Looping is marked by an application extension with this 11-byte name. The bytes are not
        // a terminated string, so the length is checked first and passed along.
        loops = loops || (e.Function == APPLICATION_EXT_FUNC_CODE && e.ByteCount == 11 &&
                          std::string(reinterpret_cast<char*>(e.Bytes), 11) == "NETSCAPE2.0");
    }
    EXPECT_TRUE(loops);
    DGifCloseFile(gif, &error);
    std::filesystem::remove(path);
}

TEST_F(ViewerTest, ScreenshotToAPlaceThatCannotBeWrittenFails) {
    window_.reset();
    app::Options options;
    // The parent directory does not exist, so opening the file fails even for a user who may write
    // anywhere else.
    options.screenshot = std::filesystem::path("/nonexistent-dir") / "shot.png";
    options.frames = 1;
    EXPECT_EQ(app::RunInWindow(options, world_, {}), 1);
}

TEST_F(ViewerTest, SecondsInTheWindowCountGameTimeNotFrames) {
    window_.reset();
    app::Options options;
    options.seconds = 0.5;
    int frames = 0;
    ASSERT_EQ(app::RunInWindow(options, world_,
                               [&] {
                                   ++frames;
                                   return true;
                               }),
              0);
    // Frames on the real clock are rarely 1/60 s long; the run is over once half a second has been stepped.
    EXPECT_GE(world_.time().unscaledTime, 0.5) << frames << " frames";
    // The upper bound leaves 0.15 s for the last frame, which may overshoot the half second by its
    // own length.
    EXPECT_LT(world_.time().unscaledTime, 0.65) << frames << " frames";
}

TEST_F(ViewerTest, AutoplayInTheWindowClosesAfterTheLevelsAskedFor) {
    window_.reset();
    const auto dir = std::filesystem::temp_directory_path() / ("pebble-autoplay-" + std::to_string(getpid()));
    // Process ids are reused, so a folder left by an earlier run could otherwise bring its saved
    // progress into this one.
    std::filesystem::remove_all(dir);
    std::string error;
    {
        // The session lives in its own block so that it is closed before its folder is deleted
        // below.
        std::unique_ptr<app::Session> session = app::Session::Open(dir, &error);
        ASSERT_TRUE(session) << error;
        app::Options options;
        options.scene = "GamePlay";
        options.autoplay = "steer";
        options.levels = 1;
        options.frames = 6000;  // a bound for the test only: a level and more at 60 frames a second
        // Game time per frame no longer depends on how fast the machine draws, so the frame bound
        // means the same 100 seconds of play everywhere.
        options.fixedStep = true;
        // The run, not the picture, is what this checks: a small window draws the level's frames faster.
        options.windowWidth = 480;
        options.windowHeight = 270;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(app::RunGame(options, *session), 0);
        const std::string out = ::testing::internal::GetCapturedStdout();
        // Exactly one line may reach standard output during the whole run, so a stray print
        // anywhere in it fails here as well.
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace viewer::test
