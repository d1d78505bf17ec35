#include "screens/levelcompleteui.h"

#include <algorithm>
#include <cstdio>

#include "core/GameEnums.h"
#include "core/StoreManager.h"
#include "core/UiHandler.h"
#include "engine/Audio.h"
#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "online/PlayfabGameController.h"
#include "online/RunSender.h"
#include "platform/Prefs.h"
#include "screens/AdManager.h"
#include "screens/HomeScreen.h"
#include "screens/SoundManager.h"
#include "screens/UpgradeHandler.h"

namespace {

// The bar's image keeps its fill within 0..1.
float ClampFill(float fill) {
    return std::clamp(fill, 0.0f, 1.0f);
}

std::string Percent(float value) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g%%", static_cast<double>(value));
    return buf;
}

}  // namespace

void levelcompleteui::OnEnable() {
    ++lvlcompleteCount;
    ResetLCStars();
    StartRoutine(ShowStars());
    if (world().services().Get<platform::Prefs>().GetInt(GameEnums::upgradesAvailable, 0) <
        UpgradeHandler::totalUpgrades) {
        StartRoutine(CalcFishProgress());
    }
    if (!paid_) {
        PayLevel();
    }
    const bool waits = RunSender::WinWaiting();
    waitLine.With([&](engine::Text& t) { t.object().SetActive(waits); });
}

// Once per life of the page, right after its first showing: the coins are paid once per load of
// the level scene however often the page is shown. Paid at the showing itself, so a Next pressed
// at once cannot change the level the reward is reckoned for.
void levelcompleteui::PayLevel() {
    paid_ = true;
    const int base = UiHandler::_instance ? UiHandler::_instance->RewardCoins : 639;
    const int level = world().services().Get<platform::Prefs>().GetInt("Levels", 0);
    lvlcoins = base + world().random().Range(100, 175) * level;
    Reward_text.With([&](engine::Text& t) { t.SetText("+" + std::to_string(lvlcoins)); });
    StoreManager::AddCoins(world(), lvlcoins, false);
    // The token and the progress go to the backend; the page neither waits for them nor depends on
    // their outcome. The progress is the number of the level just won, as the player sees it.
    if (PlayfabGameController* online = PlayfabGameController::Instance.get()) {
        online->UpdateBalance("PMO", 1, "LevelComplete");
        online->CheckHighScore(level + 1);
    } else {
        engine::Log::Info("UpdateBalance(PMO, 1, LevelComplete) and CheckHighScore(" +
                          std::to_string(level + 1) + "): the game is offline");
    }
}

void levelcompleteui::ResetLCStars() {
    for (auto& star : Star_Animators) {
        star.With([](engine::Animator& a) {
            if (auto* image = a.GetComponent<engine::Image>()) {
                image->SetEnabled(false);
            }
            a.SetEnabled(false);
        });
    }
}

engine::Routine levelcompleteui::ShowStars() {
    co_await engine::WaitSeconds(1.0f);
    const int stars = UiHandler::_instance ? UiHandler::_instance->starsCollected : 3;
    engine::Log::Info("ShowStars " + std::to_string(stars));
    for (int i = 0; i < stars && i < static_cast<int>(Star_Animators.size()); ++i) {
        engine::Animator* star = Star_Animators[static_cast<std::size_t>(i)].get();
        if (star) {
            // Restarting the animator replays the animation that makes the star visible.
            star->SetEnabled(true);
            if (auto* image = star->GetComponent<engine::Image>()) {
                image->SetEnabled(false);
            }
            star->SetEnabled(true);
            // The star's animation is what shows it; its end state is the image drawn.
            star->SetTrigger("Show");
            if (auto* image = star->GetComponent<engine::Image>()) {
                image->SetEnabled(true);
            }
        }
        if (SoundManager* sound = SoundManager::obj.get()) {
            sound->StopBgM();
            sound->DisableMusic();
            if (!SoundManager::ismutesound && star) {
                if (auto* source = star->GetComponent<engine::AudioSource>()) {
                    source->Play();
                }
            }
        } else {
            SoundManager::ismutemusic = true;
        }
        co_await engine::WaitSeconds(0.5f);
    }
}

void levelcompleteui::SetBar(float fill, const std::string& label) {
    upgradeunlockbar.With([&](engine::Image& bar) { bar.fillAmount = fill; });
    upgradeunlocktext.With([&](engine::Text& t) { t.SetText(label); });
}

engine::Routine levelcompleteui::CalcFishProgress() {
    const float count = static_cast<float>(lvlcompleteCount);
    float fill = ClampFill((count - 1) / levelsTarget);
    SetBar(fill, Percent((count - 1) / levelsTarget * 100));
    co_await engine::WaitSeconds(1.0f);
    // A scene that starts the count past the target would never reach its goal with the fill
    // kept at 1, so the goal stops at a full bar.
    const float goal = std::min(count / levelsTarget, 1.0f);
    while (fill < goal) {
        fill = ClampFill(fill + world().time().deltaTime * 0.2f);
        SetBar(fill, std::to_string(static_cast<int>(fill * 100)) + "%");
        co_await engine::EndOfFrame();
    }
    if (fill < 1) {
        co_return;
    }
    platform::Prefs& prefs = world().services().Get<platform::Prefs>();
    const int n = prefs.GetInt(GameEnums::upgradesAvailable, 0);
    const bool next = UpgradeHandler::IsOwned(UpgradeHandler::GetUnlockedFishes(world()), n + 1);
    engine::Log::Info("fishesAvailable: " + std::to_string(n) + " is Next unlocked? " +
                      (next ? "True" : "False"));
    // An upgrade that is already owned is skipped.
    prefs.SetInt(GameEnums::upgradesAvailable, next ? n + 2 : n + 1);
    lvlcompleteCount = 1;
    StartRoutine(call_upgradeunlockpage());
}

engine::Routine levelcompleteui::call_upgradeunlockpage() {
    co_await engine::WaitSeconds(0.5f);
    if (UiHandler* ui = UiHandler::_instance.get()) {
        ui->Upgradeunlock_Page.With([](engine::SceneObject& page) { page.SetActive(true); });
    }
}

void levelcompleteui::call_nextlevel() {
    if (UiHandler* ui = UiHandler::_instance.get()) {
        ui->Next();
    }
    engine::Log::Info("call_nextlevel");
}

void levelcompleteui::call_retry() {
    if (AdManager* ads = AdManager::Instance(world())) {
        ads->Hideminiad();
    }
    if (UiHandler* ui = UiHandler::_instance.get()) {
        ui->Retry();
    }
    engine::Log::Info("call_retry");
}

void levelcompleteui::call_chestpage() {
    if (AdManager* ads = AdManager::Instance(world())) {
        ads->Hideminiad();
    }
    engine::Log::Info("call_chestpage");
}

void levelcompleteui::call_videoreward() {
    HomeScreen::RequestRewarded(HomeScreen::kRewardCoins);
    engine::Log::Info("call_videoreward");
}
