#pragma once
// A world for the level pages: the settings store, the class-wide slots cleared (by GameFixture), the pages
// of the level scene built around a screen switcher (no combat), and optionally the ad glue on a sandbox ad
// network.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "content/GamePlayPages.h"
#include "content/UiBuilder.h"
#include "core/UiHandler.h"
#include "engine/Audio.h"
#include "platform/Device.h"
#include "platform/ads/AdClient.h"
#include "screens/AdManager.h"
#include "screens/HomeScreen.h"
#include "screens/RatePopHandler.h"
#include "screens/SoundManager.h"
#include "screens/UpgradeHandler.h"
#include "tests/core/GameFixture.h"

namespace game::test {

class ScreensFixture : public GameFixture {
  protected:
    // Without `pageScenes` the caller registers scenes of its own.
    explicit ScreensFixture(bool pageScenes = true) {
        if (!pageScenes) {
            return;
        }
        world.RegisterScene({"GamePlay", 2, [](engine::World& w) {
                                 engine::SceneObject* ingame =
                                     content::MakePage(w, "InagmeUI_Page", "", true);
                                 auto* ui = w.CreateObject("UiHandler")->AddComponent<UiHandler>();
                                 ui->InagmeUI_Page = ingame;
                                 ui->touchCanavs = w.CreateObject("touchCanavs");
                                 content::BuildGamePlayPages(w, *ui, *ingame);
                             }});
        world.RegisterScene({"Menu", 1, [](engine::World& w) { w.CreateObject("menu"); }});
    }
    ~ScreensFixture() override {
        if (ads_) {
            world.services().Withdraw(*ads_);
        }
    }

    void LoadLevel() {
        ASSERT_TRUE(world.LoadSceneNow("GamePlay"));
        world.Step(0.02f);
    }
    UiHandler& ui() { return *UiHandler::_instance; }
    engine::SceneObject& Page(engine::Ref<engine::SceneObject>& page) { return *page; }
    bool Shown(const std::string& name) {
        engine::SceneObject* o = world.FindIncludingInactive(name);
        return o && o->activeInHierarchy();
    }
    // Presses the button on the named object; false when it is not there or not clickable.
    bool Press(const std::string& name) {
        engine::SceneObject* o = world.Find(name);
        engine::Button* b = o ? o->GetComponent<engine::Button>() : nullptr;
        return b && b->Click();
    }
    void RunUntil(const std::function<bool()>& done, float maxSeconds, float dt = 0.02f) {
        for (float t = 0; t < maxSeconds && !done(); t += dt) {
            world.Step(dt);
        }
    }

    // The ad glue on a sandbox network; waits until the rewarded ad is ready when it can fill.
    HomeScreen& StartAds(const platform::SandboxAdSettings& sandbox = Sandbox()) {
        ads_ = std::make_unique<platform::ads::AdClient>(world, sandbox);
        world.services().Provide(*ads_);
        world.CreateObject("HomeScreen")->AddComponent<HomeScreen>();
        world.Step(0.02f);
        if (sandbox.fillRate > 0) {
            RunUntil([&] { return AdReady(); }, 5);
            EXPECT_TRUE(AdReady());
        }
        return *HomeScreen::instance;
    }
    static platform::SandboxAdSettings Sandbox() {
        platform::SandboxAdSettings s;
        s.loadDelaySeconds = 0.2;
        s.adLengthSeconds = 1.0;
        return s;
    }
    bool AdReady() const {
        return ads_ && ads_->IsRewardedAdReady(world.services().Get<platform::Settings>().rewardedAdUnitId);
    }
    bool AdShowing() const { return ads_ && ads_->overlay().showing; }
    // Runs until the showing ad has ended.
    void FinishAd() {
        RunUntil([&] { return AdShowing(); }, 1);
        RunUntil([&] { return !AdShowing(); }, 5);
        world.Step(0.02f);
        world.Step(0.02f);
    }

    std::unique_ptr<platform::ads::AdClient> ads_;
};

}  // namespace game::test
