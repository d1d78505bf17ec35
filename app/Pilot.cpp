#include "app/Pilot.h"

#include <limits>

#include "combat/CollectionBoxes.h"
#include "combat/Health.h"
#include "combat/touch_.h"
#include "core/GameManager.h"
#include "core/UiHandler.h"
#include "engine/Joystick.h"
#include "platform/Prefs.h"

namespace app {

Pilot::Pilot(engine::World& world, PilotMode mode) : world_(world), mode_(mode) {}

void Pilot::StartRunIfNew() {
    GameManager* gm = GameManager::gamMangrInstance_.get();
    if (!gm || run_ == gm) {
        return;
    }
    run_ = gm;
    runLevel_ = platform::Prefs::Current().GetInt("Levels") + 1;
    runStart_ = world_.time().time;
    reported_ = false;
}

void Pilot::BeforeFrame() {
    StartRunIfNew();
    UiHandler* ui = UiHandler::_instance.get();
    if (!run_ || !ui) {
        return;
    }
    if (!reported_) {
        bool won = ui->Lcomplete_Page && ui->Lcomplete_Page->activeSelf();
        bool lost = ui->Lfail_Page && ui->Lfail_Page->activeSelf();
        if (won || lost) {
            reported_ = true;
            results_.push_back({runLevel_, won, world_.time().time - runStart_});
            // The buttons a player would press on the result page.
            if (won) {
                ui->Next();
            } else {
                ui->Retry();
            }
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
    engine::Vec3 from = leader->transform().position();
    float best = std::numeric_limits<float>::max();
    engine::Vec3 goal{};
    auto consider = [&](engine::Vec3 p) {
        float d = engine::Distance(from, p);
        if (d < best) {
            best = d;
            goal = p;
        }
    };
    for (CollectionBoxes* box : world_.FindObjectsOfType<CollectionBoxes>()) {
        if (!box->isAttached) {
            consider(box->transform().position());
        }
    }
    // Enemies matter once no box is left to gather: they then decide the level.
    if (best == std::numeric_limits<float>::max()) {
        for (Health* enemy : world_.FindObjectsOfType<Health>()) {
            if (!enemy->isEnemyDie) {
                consider(enemy->transform().position());
            }
        }
    }
    if (best == std::numeric_limits<float>::max()) {
        stick->Release();
        return;
    }
    engine::Vec3 local = leader->transform().InverseTransformDirection(goal - from);
    engine::Vec2 input{local.x, local.z};
    float length = input.Length();
    stick->SetInput(length > 1e-4f ? input * (1.0f / length) : engine::Vec2{});
}

std::vector<LevelResult> Pilot::TakeResults() {
    std::vector<LevelResult> out;
    out.swap(results_);
    return out;
}

}  // namespace app
