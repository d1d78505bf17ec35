/*
 * Runs a page where the player opens up to three chests for coins. InitChests resets the page each
 * time it is enabled or new keys are paid; OpenChest picks a chest and starts the openChest
 * routine, which draws and shows the prize, then pays it two seconds later. In between the prize
 * sits in unpaid_, which OnDisable empties, so leaving early still pays it. After the third chest
 * a rewarded video may be offered, and its reward comes back through addkeys.
 */
#include "screens/ChestHandler.h"

#include "core/GameEnums.h"
#include "core/StoreManager.h"
#include "engine/Effects.h"
#include "engine/Log.h"
#include "engine/Tween.h"
#include "engine/World.h"
#include "platform/Prefs.h"
#include "screens/CoinFlight.h"
#include "screens/HomeScreen.h"
#include "screens/RewardedKinds.h"

namespace {

// Switches the image component and not the child object; a chest without that child or image is
// skipped.
void SetImage(engine::SceneObject& chest, const char* child, bool on) {
    if (engine::SceneObject* c = chest.FindChild(child)) {
        if (auto* image = c->GetComponent<engine::Image>()) {
            image->SetEnabled(on);
        }
    }
}

void SetPrize(engine::SceneObject& chest, const std::string& text) {
    if (engine::SceneObject* c = chest.FindChild("prizeTxt")) {
        if (auto* t = c->GetComponent<engine::Text>()) {
            t->SetText(text);
        }
    }
}

// The keys a rewarded ad pays go to the chest page, when it is open.
[[maybe_unused]] const bool keysRegistered =
    RewardedKinds::Register(HomeScreen::kRewardKeys, [](engine::World& world) {
        // The result reports whether an open page took the reward; without one nothing is granted
        // here.
        ChestHandler* chests = world.FindObjectOfType<ChestHandler>();
        if (chests) {
            chests->addkeys();
        }
        return chests != nullptr;
    });

}  // namespace

void ChestHandler::OnEnable() {
    InitChests();
}

// Leaving the page (or the scene) stops the opening routines; a prize already drawn and shown is
// paid now instead of being lost with them.
void ChestHandler::OnDisable() {
    while (!unpaid_.empty()) {
        PayOldestPrize();
    }
}

void ChestHandler::PayOldestPrize() {
    const int prize = unpaid_.front();
    // The prize leaves the queue before it is paid, so it cannot be paid a second time from there.
    unpaid_.pop_front();
    StoreManager::AddCoins(world(), prize, false);
}

void ChestHandler::InitChests() {
    toHide.With([](engine::SceneObject& o) { o.SetActive(true); });
    backBtn.With([](engine::SceneObject& o) { o.SetActive(false); });
    rewardTxt.With([](engine::Text& t) { t.SetText(""); });
    // The list follows the order of the grid's children, so a chest's siblingIndex, kept in
    // randChest, is also its index for ChestAt.
    chests.clear();
    if (engine::SceneObject* grid = chestGrid.get()) {
        for (engine::SceneObject* chest : grid->children()) {
            chests.emplace_back(chest);
        }
    }
    chestsOpen = 0;
    engine::Tweens& tweens = engine::Tweens::Of(world());
    for (auto& ref : chests) {
        engine::SceneObject& chest = *ref;
        if (auto* button = chest.GetComponent<engine::Button>()) {
            button->interactable = true;
        }
        SetImage(chest, "coin icon", false);
        SetImage(chest, "Chest icon", true);
        SetImage(chest, "Chest selection", false);
        SetPrize(chest, "");
        chest.transform().SetLocalScale(engine::Vec3::One());
        // The pulse below repeats without end, so an earlier one must be stopped first or two
        // would work on the same scale.
        tweens.Kill(chest);
        // Each chest pulses between 1 and 1.2 with its own random duration, so they do not all
        // move in step.
        tweens.Scale(chest, 1.2f, world().random().Range(1.0f, 1.2f))
            .SetLoops(-1, engine::LoopType::Yoyo)
            .SetEase(engine::Ease::InBounce);
    }
    engine::Log::Error("randChest " + std::to_string(randChest));
    // Brings back the keys that earlier openings shrank to nothing.
    for (auto& key : keys) {
        key.With([](engine::Image& k) { k.object().transform().SetLocalScale(engine::Vec3::One()); });
    }
}

// The scale goes back to 1 as the pulse is stopped; otherwise the chest would stay at whatever
// size it had reached.
void ChestHandler::Lock(engine::SceneObject& chest) {
    if (auto* button = chest.GetComponent<engine::Button>()) {
        button->interactable = false;
    }
    chest.transform().SetLocalScale(engine::Vec3::One());
    engine::Tweens::Of(world()).Kill(chest);
}

// Gives null for an index outside the list, and the routine then still draws and pays a prize but
// shows it on no chest.
engine::SceneObject* ChestHandler::ChestAt(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= chests.size()) {
        return nullptr;
    }
    return chests[static_cast<std::size_t>(index)].get();
}

void ChestHandler::OpenChest(engine::SceneObject& chest) {
    // Must be set before the routine starts, because openChest finds its chest through randChest.
    randChest = chest.siblingIndex();
    engine::Log::Error("open CHest " + chest.name() + " chestsOpen " + std::to_string(chestsOpen));
    // Started before the count goes up, since openChest uses the number of earlier openings as its
    // key index: 0 for the first chest, 2 for the third.
    StartRoutine(openChest());
    ++chestsOpen;
    Lock(chest);
    // The third opening locks the remaining chests too, so a fourth cannot be pressed.
    if (chestsOpen >= 3) {
        for (auto& ref : chests) {
            ref.With([&](engine::SceneObject& c) { Lock(c); });
        }
    }
}

void ChestHandler::OpenRandomChest() {
    StartRoutine(openChest());
}

engine::Routine ChestHandler::openChest() {
    toHide.With([](engine::SceneObject& o) { o.SetActive(false); });
    // Opening the first chest already clears the stored keys, so leaving the page halfway does not
    // bring them back.
    world().services().Get<platform::Prefs>().SetInt(GameEnums::keysCollected, 0);
    engine::Tweens& tweens = engine::Tweens::Of(world());
    if (chestsOpen >= 0 && static_cast<std::size_t>(chestsOpen) < keys.size()) {
        keys[static_cast<std::size_t>(chestsOpen)].With([&](engine::Image& key) {
            tweens.Scale(key.object(), 0.0f, 1.0f).SetEase(engine::Ease::InOutCubic);
        });
    }
    engine::SceneObject* chest = ChestAt(randChest);
    // Prizes are multiples of ten starting at 100: a draw of 23 pays 230.
    const int prize = 10 * world().random().Range(10, 50);
    if (chest) {
        SetImage(*chest, "coin icon", true);
        SetImage(*chest, "Chest icon", false);
        SetImage(*chest, "Chest selection", true);
        SetPrize(*chest, std::to_string(prize));
        if (effect) {
            engine::SceneObject* fx = world().Instantiate(effect, {}, engine::Quat::Identity(), chest);
            fx->transform().SetLocalPosition({1, 1, 1});
            if (auto* particles = fx->GetComponentInChildren<engine::ParticleSystem>(true)) {
                particles->Play();
            }
        }
    }
    rewardTxt.With([&](engine::Text& t) { t.SetText(std::to_string(prize)); });
    // Queued before the wait, so the amount already on the screen is owed even if the routine is
    // stopped.
    unpaid_.push_back(prize);
    if (chest && coinRef && destinatioPoint) {
        // Coin sounds follow the stored setting, which reads as off when absent here.
        const bool sounds = world().services().Get<platform::Prefs>().GetInt("soundsIsOn", 0) == 1;
        const engine::Vec3 base = chest->transform().position();
        // Ten coins fly to the target. With sounds on, the last argument rises from 1.2 for the
        // first coin to 2.28 for the tenth; with sounds off it is -1 for all.
        for (int i = 0; i < 10; ++i) {
            CoinFlight::Launch(*this, *coinRef, base, -10.0f, *destinatioPoint,
                               sounds ? 1.2f + 0.12f * static_cast<float>(i) : -1.0f);
        }
    }
    co_await engine::WaitSeconds(2.0f);
    // Every opening waits the same time, so the oldest unpaid prize is this one.
    if (!unpaid_.empty()) {
        PayOldestPrize();
    }
    // The count is read after the wait, so when three chests are opened quickly the first routine
    // can already make the offer. addkeys raises views, and the offer ends once it reaches 3.
    if (chestsOpen >= 3 && views <= 2) {
        watchVideoForKeys.With([](engine::SceneObject& o) { o.SetActive(true); });
    }
    backBtn.With([](engine::SceneObject& o) { o.SetActive(true); });
    co_await engine::WaitSeconds(1.0f);
}

void ChestHandler::WatchVideoToGetKeys() {
    HomeScreen::RequestRewarded(HomeScreen::kRewardKeys);
}

void ChestHandler::addkeys() {
    watchVideoForKeys.With([](engine::SceneObject& o) { o.SetActive(false); });
    // Sets chestsOpen back to 0, which allows three more openings. Prizes still in unpaid_ and the
    // views count are not touched by the reset.
    InitChests();
    ++views;
}

// Deactivating the page leads to OnDisable, which pays what is still owed.
void ChestHandler::ShowLC() {
    object().SetActive(false);
}
