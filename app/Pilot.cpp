/*
 * Plays the game from outside, one call per frame: BeforeFrame runs before the world steps and
 * either clicks through the main menu, works on a waiting button press, or watches the level and
 * steers. A new GameManager instance starts a new run and resets the state of the last one. When a
 * result page shows, the run is recorded once and pending_ takes over, and steering stops until
 * the next run. Steering goes only through the joystick, with its direction coming from PlanSteer,
 * HumanHand or FightWithoutBoxes depending on the mode.
 */
#include "app/Pilot.h"

#include <string>

#include "combat/touch_.h"
#include "core/GameManager.h"
#include "core/UiHandler.h"
#include "engine/Joystick.h"
#include "engine/Widgets.h"
#include "engine/World.h"
#include "platform/Prefs.h"

namespace app {

namespace {

// A page button takes a click only while shown and interactable; the result pages may hold theirs
// back for a moment, so the level handler stands in after this long.
constexpr double kButtonPatience = 5.0;
// The chest page animates each opening; taps are spaced so each lands on a settled page.
constexpr double kChestTapGap = 0.5;
// The tap limit of 3 * 9 = 27 at 0.5 s apart takes at least 13.5 s, just inside this wait.
constexpr double kChestPatience = 15.0;
constexpr int kChests = 9;

// Depth first, parent before children. An object with the right name but no Button does not end
// the search, so a button of the same name below it is still found.
engine::Button* FindButton(engine::SceneObject& root, const std::string& name) {
    if (root.name() == name) {
        if (auto* button = root.GetComponent<engine::Button>()) {
            return button;
        }
    }
    for (engine::SceneObject* child : root.children()) {
        if (engine::Button* button = FindButton(*child, name)) {
            return button;
        }
    }
    return nullptr;
}

// False for a null page, a missing button or a refused click alike, so callers simply try again
// next frame.
bool Click(engine::SceneObject* page, const std::string& name) {
    engine::Button* button = page ? FindButton(*page, name) : nullptr;
    return button && button->Click();
}

}  // namespace

Pilot::Pilot(engine::World& world, PilotMode mode, std::uint32_t seed)
    : world_(world), mode_(mode), stats_(world), hand_(seed) {}

void Pilot::StartRunIfNew() {
    GameManager* gm = GameManager::gamMangrInstance_.get();
    // The instance identifies the run: the same one leaves the state alone, a different one also
    // drops a press still waiting from the level before.
    if (!gm || run_ == gm) {
        return;
    }
    run_ = gm;
    runLevel_ = world_.services().Get<platform::Prefs>().GetInt("Levels") + 1;
    runStart_ = world_.time().time;
    reported_ = false;
    pending_ = Press::None;
    stats_.Start();
}

void Pilot::BeforeFrame() {
    if (world_.activeSceneName() == "MainMenu") {
        if (menu_.BeforeFrame()) {
            Click(world_.Find("PlayButton"), "PlayButton");
        }
        return;
    }
    StartRunIfNew();
    UiHandler* ui = UiHandler::_instance.get();
    if (!run_ || !ui) {
        return;
    }
    if (pending_ != Press::None) {
        PressPending();
        return;
    }
    if (!reported_) {
        stats_.Observe();
        bool won = ui->Lcomplete_Page && ui->Lcomplete_Page->activeSelf();
        bool lost = ui->Lfail_Page && ui->Lfail_Page->activeSelf();
        if (won || lost) {
            // Set before the page closes, since the page may stay active for many frames and would
            // otherwise be recorded on each.
            reported_ = true;
            results_.push_back({runLevel_, won, world_.time().time - runStart_, stats_.Figures()});
            // The idle mode gets its presses too: it only skips the steering.
            Then(!won ? Press::Retry : mode_ == PilotMode::Chests ? Press::OpenChests : Press::Next);
            PressPending();
            return;
        }
    }
    if (mode_ != PilotMode::Idle && !reported_) {
        Steer();
    }
}

void Pilot::Steer() {
    engine::SceneObject* leader = world_.FindWithTag("Player");
    auto* steering = leader ? leader->GetComponent<touch_>() : nullptr;
    engine::Joystick* stick = steering ? steering->variableJoystick.get() : nullptr;
    if (!stick) {
        return;
    }
    if (mode_ == PilotMode::NoBoxes) {
        std::optional<engine::Vec2> input = FightWithoutBoxes(*leader);
        if (input) {
            stick->SetInput(*input);
        } else {
            stick->Release();
        }
        return;
    }
    const engine::Vec3 at = leader->transform().position();
    const engine::Vec2 from{at.x, at.z};
    std::optional<engine::Vec2> want = mode_ == PilotMode::Human
                                           ? hand_.Input(world_, from, steering->speed, world_.time().time)
                                           : PlanSteer(Look(world_, from), steering->speed);
    // No direction lets go of the stick, while a zero direction below holds it at rest.
    if (!want) {
        stick->Release();
        return;
    }
    // The plan is in world axes but the stick is read in the leader's own. The length is scaled to
    // 1, so (3, 4) becomes (0.6, 0.8).
    engine::Vec3 local = leader->transform().InverseTransformDirection({want->x, 0, want->y});
    engine::Vec2 input{local.x, local.z};
    float length = input.Length();
    stick->SetInput(length > 1e-4f ? input * (1.0f / length) : engine::Vec2{});
}

// Restarts the patience clock, so each stage of the chest sequence gets its full wait.
void Pilot::Then(Press press) {
    pending_ = press;
    pressSince_ = world_.time().unscaledTime;
}

void Pilot::Chests() {
    UiHandler* ui = UiHandler::_instance.get();
    double now = world_.time().unscaledTime;
    if (pending_ == Press::OpenChests) {
        if (Click(ui->Lcomplete_Page.get(), "ChestButton")) {
            Then(Press::InChests);
            chestTaps_ = 0;
            lastTap_ = now;
        } else if (now - pressSince_ >= kButtonPatience) {
            Then(Press::Next);
        }
        return;
    }
    engine::SceneObject* page = ui->Chest_Page.get();
    // The back button is tried first on every frame, so the page is left as soon as it accepts a
    // click, even with taps remaining.
    if (Click(page, "ChestBackButton") || now - pressSince_ >= kChestPatience || chestTaps_ >= 3 * kChests) {
        Then(Press::Next);
        return;
    }
    if (now - lastTap_ >= kChestTapGap) {
        lastTap_ = now;
        Click(page, "Chest" + std::to_string(chestTaps_ % kChests));
        // Counted even when the click fails, so one stuck chest cannot hold up the rest; tap 9
        // wraps round to Chest0.
        ++chestTaps_;
    }
}

void Pilot::PressPending() {
    if (pending_ == Press::OpenChests || pending_ == Press::InChests) {
        Chests();
        return;
    }
    UiHandler* ui = UiHandler::_instance.get();
    bool next = pending_ == Press::Next;
    engine::SceneObject* page = next ? ui->Lcomplete_Page.get() : ui->Lfail_Page.get();
    if (Click(page, next ? "NextButton" : "FailRetryButton")) {
        pending_ = Press::None;
        return;
    }
    if (world_.time().unscaledTime - pressSince_ >= kButtonPatience) {
        // Cleared before calling the handler directly, so the fallback fires once per press.
        pending_ = Press::None;
        if (next) {
            ui->Next();
        } else {
            ui->Retry();
        }
    }
}

std::vector<LevelResult> Pilot::TakeResults() {
    std::vector<LevelResult> out;
    out.swap(results_);
    return out;
}

}  // namespace app
