/*
 * Runs the upgrade page: choosing a card, buying or unlocking it, and paying out free coins.
 * Ownership lives in the preferences; changes read the stored list, set flags and write it back,
 * while the static `unlocked` copy decides what the page shows. Purchases and video cards both end
 * in the Unlock routine, which refreshes the card and the select button. Free-coin presses wait in
 * a queue that AddCoins pays after a delay, or OnDisable pays at once.
 */
#include "screens/UpgradeHandler.h"

#include <algorithm>

#include "core/GameEnums.h"
#include "core/StoreManager.h"
#include "core/UiHandler.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Prefs.h"
#include "screens/CoinFlight.h"
#include "screens/Notice.h"

namespace {

std::string Flag(bool value) {
    return value ? "True" : "False";
}

}  // namespace

std::vector<bool> UpgradeHandler::ReadFlags(const engine::World& world) {
    std::vector<bool> flags = platform::GetBoolArray(world.services().Get<platform::Prefs>(),
                                                     GameEnums::charactersBought, totalUpgrades, false);
    // A stored list that reads back empty was corrupt: start again from the default list rather
    // than lose the always-owned first upgrade (and index an empty list).
    if (flags.empty()) {
        flags.assign(static_cast<std::size_t>(totalUpgrades), false);
    }
    return flags;
}

// Grows a list that is too short: with 3 flags and i = 5 it becomes 6 long, with 3 and 4 false and
// 5 true. A negative index is ignored.
void UpgradeHandler::SetOwned(std::vector<bool>& flags, int i) {
    if (i < 0) {
        return;
    }
    if (static_cast<std::size_t>(i) >= flags.size()) {
        flags.resize(static_cast<std::size_t>(i) + 1, false);
    }
    flags[static_cast<std::size_t>(i)] = true;
}

bool UpgradeHandler::IsOwned(const std::vector<bool>& flags, int i) {
    return i >= 0 && static_cast<std::size_t>(i) < flags.size() && flags[static_cast<std::size_t>(i)];
}

std::vector<bool> UpgradeHandler::GetUnlockedFishes(const engine::World& world) {
    std::vector<bool> flags = ReadFlags(world);
    SetOwned(flags, 0);
    platform::SetBoolArray(world.services().Get<platform::Prefs>(), GameEnums::charactersBought, flags);
    unlocked = flags;
    return flags;
}

void UpgradeHandler::OnCreate() {
    Instance = this;
    GetUnlockedFishes(world());
    selectUpgrade = 0;
    // The card index is also the index into prices, which has 13 entries, so there must be no more
    // than 13 cards.
    for (std::size_t i = 0; i < upgrades.size(); ++i) {
        const int card = static_cast<int>(i);
        SetPriceText(card, std::to_string(prices[i]));
        // Owned cards lose their video button as well as their price, because Selectupgrade treats
        // an active VideoBtn as a card still to be unlocked.
        if (IsOwned(unlocked, card)) {
            SetPriceText(card, "Select");
            upgrades[i].With([](engine::SceneObject& o) {
                if (engine::SceneObject* video = o.FindChild("VideoBtn")) {
                    video->SetActive(false);
                }
            });
        }
    }
    SetPriceText(0, "Select");
}

void UpgradeHandler::OnEnable() {
    ShowSelectButton();
    if (selectUpgrade >= 0 && static_cast<std::size_t>(selectUpgrade) < prices.size()) {
        BuyPriceTxt.With([&](engine::Text& t) { t.SetText(std::to_string(prices[selectUpgrade])); });
    }
    unlocked = ReadFlags(world());
    engine::Log::Info("totalAvail upgrades " + std::to_string(unlocked.size()));
}

// Judges by the cached `unlocked` list, so a caller that changes ownership must update that list
// first, as Unlock does.
void UpgradeHandler::ShowSelectButton() {
    const bool owned = IsOwned(unlocked, selectUpgrade);
    selectBtn.With([&](engine::SceneObject& b) { b.SetActive(owned); });
}

void UpgradeHandler::SetPriceText(int card, const std::string& text) {
    if (card < 0 || static_cast<std::size_t>(card) >= upgrades.size()) {
        return;
    }
    upgrades[static_cast<std::size_t>(card)].With([&](engine::SceneObject& o) {
        engine::SceneObject* price = o.FindChild("UpgradePrice");
        if (!price) {
            return;
        }
        if (auto* t = price->GetComponentInChildren<engine::Text>(true)) {
            t->SetText(text);
        }
    });
}

void UpgradeHandler::Selectupgrade(engine::SceneObject& card) {
    // The card's place among its siblings is its upgrade number. It also picks the preview child,
    // the price and the owned flag, so all four must keep the same order.
    const int index = card.siblingIndex();
    UpgradePreview.With([&](engine::SceneObject& preview) {
        for (engine::SceneObject* child : preview.children()) {
            child->SetActive(false);
        }
        if (engine::SceneObject* shown = preview.Child(index)) {
            shown->SetActive(true);
        }
    });
    selectUpgrade = index;
    ShowSelectButton();
    if (engine::SceneObject* video = card.FindChild("VideoBtn")) {
        // Choosing a video card whose button is still active unlocks it straight away. Unlock then
        // hides the button, so choosing the card again only selects it.
        if (video->activeSelf()) {
            StartRoutine(Unlock(selectUpgrade, 0));
        }
    } else if (selectUpgrade != 0 && static_cast<std::size_t>(selectUpgrade) < prices.size()) {
        BuyPriceTxt.With([&](engine::Text& t) { t.SetText(std::to_string(prices[selectUpgrade])); });
    }
}

void UpgradeHandler::BuyUpgrade(int type) {
    const bool owned = IsOwned(unlocked, selectUpgrade);
    engine::Log::Info("Current char " + std::to_string(selectUpgrade) + " isUnlocked " + Flag(owned));
    // The cast turns a negative index into a very large number, so this one comparison refuses
    // both ends of the range. Upgrade 0 is never sold.
    if (owned || selectUpgrade == 0 || static_cast<std::size_t>(selectUpgrade) >= prices.size()) {
        return;
    }
    const int32_t price = prices[static_cast<std::size_t>(selectUpgrade)];
    if (StoreManager::GetCoins(world()) >= price) {
        StoreManager::DeductCoins(world(), price);
        // Owned together with the payment rather than a frame later in Unlock: a second press
        // before then, or a scene left at once, must not take the coins without the upgrade.
        std::vector<bool> flags = ReadFlags(world());
        SetOwned(flags, selectUpgrade);
        platform::SetBoolArray(world().services().Get<platform::Prefs>(), GameEnums::charactersBought, flags);
        unlocked = flags;
        // The flag is already stored; the routine sets it again without effect and adds the
        // particles, the select button and the new card text.
        StartRoutine(Unlock(selectUpgrade, 0));
    } else {
        engine::Log::Info("Not enough coins " + std::to_string(type));
        Notice::Post("Not enough coins");
    }
}

engine::Routine UpgradeHandler::Unlock(int i, float delay) {
    engine::Log::Info("unlock " + std::to_string(i) + " " + std::to_string(totalUpgrades));
    co_await engine::WaitSeconds(delay);
    // Read after the wait, not before, so flags stored by other unlocks in the meantime are kept
    // when the list is written back.
    std::vector<bool> flags = ReadFlags(world());
    SetOwned(flags, i);
    platform::SetBoolArray(world().services().Get<platform::Prefs>(), GameEnums::charactersBought, flags);
    unlocked = flags;
    unlockEffect.With([](engine::ParticleSystem& p) { p.Play(); });
    ShowSelectButton();
    SetPriceText(i, "Select");
    if (i >= 0 && static_cast<std::size_t>(i) < upgrades.size()) {
        upgrades[static_cast<std::size_t>(i)].With([](engine::SceneObject& o) {
            if (engine::SceneObject* video = o.FindChild("VideoBtn")) {
                video->SetActive(false);
            }
        });
    }
}

void UpgradeHandler::WatchToUnlock(int i) {
    StartRoutine(Unlock(i, 0));
}

// Changes only the stored list; the `unlocked` copy picks it up when it is next reread, for
// example in OnEnable.
void UpgradeHandler::UnlockCar(int i) {
    std::vector<bool> flags = ReadFlags(world());
    SetOwned(flags, i);
    platform::SetBoolArray(world().services().Get<platform::Prefs>(), GameEnums::charactersBought, flags);
}

// Covers as many upgrades as the stored list holds. Without a live page only the stored flags
// change; with one, each upgrade also gets an Unlock routine to refresh its card.
void UpgradeHandler::UnlockAll(const engine::World& world) {
    std::vector<bool> flags = ReadFlags(world);
    for (std::size_t k = 0; k < flags.size(); ++k) {
        flags[k] = true;
        platform::SetBoolArray(world.services().Get<platform::Prefs>(), GameEnums::charactersBought, flags);
        if (UpgradeHandler* handler = Instance.get()) {
            handler->StartRoutine(handler->Unlock(static_cast<int>(k), 0));
        }
    }
}

void UpgradeHandler::WatchToAddCoins(engine::Button& button) {
    AddCoinsFromVideo();
    // Judged by the amount this press was promised: presses quicker than the payment would
    // otherwise all see the first amount and keep the button on.
    if (unpaidFree_.back() >= 3000) {
        button.interactable = false;
    }
}

void UpgradeHandler::AddCoinsFromVideo() {
    CollectCoinAnimation();
    // Every press still waiting for its payment moves the amount on by one step, as its payment will.
    const int32_t steps = static_cast<int32_t>(unpaidFree_.size());
    unpaidFree_.push_back(reward < 3000 ? std::min(reward + 1000 * steps, 3000) : reward);
    StartRoutine(AddCoins());
}

// Closing the page stops the payment routines; a press already made is paid now, not lost.
void UpgradeHandler::OnDisable() {
    while (!unpaidFree_.empty()) {
        PayFreeCoins();
    }
}

void UpgradeHandler::CollectCoinAnimation() {
    engine::SceneObject* coin = coinRef.get();
    engine::SceneObject* target = destinatioPoint.get();
    // The coins are only for show: if either end is missing the flight is skipped and the payment
    // still goes ahead.
    if (!coin || !target) {
        return;
    }
    const engine::Vec3 base = coin->transform().position();
    for (int i = 0; i < 10; ++i) {
        CoinFlight::Launch(*this, *coin, base, 0.0f, *target, /*soundDelay=*/-1);
    }
}

engine::Routine UpgradeHandler::AddCoins() {
    co_await engine::WaitSeconds(1.5f);
    // The queue may have been emptied by OnDisable, and PayFreeCoins must not be called on an
    // empty one.
    if (!unpaidFree_.empty()) {
        PayFreeCoins();
    }
}

// Pays the oldest press the amount it was promised, then raises reward by one step until it
// reaches 3000. That keeps reward in line with the promises still waiting.
void UpgradeHandler::PayFreeCoins() {
    const int32_t amount = unpaidFree_.front();
    unpaidFree_.pop_front();
    StoreManager::AddCoins(world(), amount, false);
    if (reward < 3000) {
        reward += 1000;
        videoRewardCoinsTxt.With([&](engine::Text& t) { t.SetText(std::to_string(reward)); });
    }
}

void UpgradeHandler::call_ingameui() {
    if (UiHandler* ui = UiHandler::_instance.get()) {
        ui->Upgrade_Page.With([](engine::SceneObject& page) { page.SetActive(false); });
        ui->InagmeUI_Page.With([](engine::SceneObject& page) { page.SetActive(true); });
    }
}
