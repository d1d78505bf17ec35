/*
 * Copies the two balances held by the backend controller into the header texts and turns button
 * presses into calls on that controller. No balance is stored here: updateHeaderScores reads both
 * afresh each frame, so a change in the controller shows without any notification. The controller
 * is looked up again for each use, and without one the texts keep their last content.
 */
#include "online/fetchBalance.h"

#include <cstdio>

#include "engine/Log.h"
#include "engine/World.h"
#include "online/MyLeaderboardManager.h"
#include "online/PlayfabGameController.h"
#include "platform/Device.h"
#include "platform/Prefs.h"

namespace {

PlayfabGameController* Controller() {
    return PlayfabGameController::Instance.get();
}

// Takes a pointer to member, so one helper serves any panel field of the controller.
void ShowPanel(engine::Ref<engine::SceneObject> PlayfabGameController::*panel) {
    if (PlayfabGameController* c = Controller()) {
        (c->*panel).With([](engine::SceneObject& p) { p.SetActive(true); });
    }
}

}  // namespace

void fetchBalance::OnCreate() {
    instance = this;
    anim = GetComponent<engine::Animator>();
}

void fetchBalance::OnFirstFrame() {
    updateHeaderScores();
}

void fetchBalance::OnFrame() {
    updateHeaderScores();
}

void fetchBalance::updateHeaderScores() {
    PlayfabGameController* c = Controller();
    if (!c) {
        return;
    }
    if (MenuSatValueTxt) {
        MenuSatValueTxt->SetText(std::to_string(c->Totalsats) + " sats");
    }
    // The longest float has 39 digits before the point; with sign, decimals and unit it still fits
    // in 64 bytes. 12.5 prints as "12.50 pmo".
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f pmo", static_cast<double>(c->TotalPlumo));
    plumoText.With([&](engine::Text& t) { t.SetText(buf); });
    if (anim) {
        anim->SetEnabled(c->TotalPlumo > 0);
    }
}

void fetchBalance::TutorialGate(const engine::World& world) {
    platform::Prefs& prefs = world.services().Get<platform::Prefs>();
    // Only a stored value of exactly 1 leads to the tutorial. It then becomes 2, so the next press
    // goes on to the tournament, as does any other value.
    if (prefs.GetInt("TutorailData") == 1) {
        if (MyLeaderboardManager* board = MyLeaderboardManager::instance.get()) {
            board->leaderboardTutorial.With([](engine::SceneObject& t) { t.SetActive(true); });
        }
        prefs.SetInt("TutorailData", prefs.GetInt("TutorailData") + 1);
        return;
    }
    if (PlayfabGameController* c = Controller()) {
        c->ShowTournament("weekly");
    }
}

// Goes straight to the weekly board and leaves the tutorial counter alone, unlike OpenTournament.
void fetchBalance::TournamentBtn() {
    engine::Log::Info("TournamentBtn");
    if (PlayfabGameController* c = Controller()) {
        c->ShowTournament("weekly");
    }
}

void fetchBalance::OpenTournament() {
    engine::Log::Info("OpenTournament");
    TutorialGate(world());
}

void fetchBalance::RedeemPanel() {
    if (PlayfabGameController* c = Controller()) {
        c->OnStartReset();
    }
}

void fetchBalance::LuckyPanel() {
    if (PlayfabGameController* c = Controller()) {
        c->OpenLuckyWheelPanel();
    }
}

void fetchBalance::SharePanel() {
    if (PlayfabGameController* c = Controller()) {
        c->OpenSharePanel();
    }
}

void fetchBalance::LeaderboardPanel() {
    if (PlayfabGameController* c = Controller()) {
        c->OpenLeaderboardPanel();
    }
}

void fetchBalance::PlumoInfoPanel() {
    if (PlayfabGameController* c = Controller()) {
        c->OpenPlumoInfoPanel();
    }
}

void fetchBalance::OpenReferrelPanel() {
    ShowPanel(&PlayfabGameController::ReferPanel);
}

void fetchBalance::FollowAndWinPanel() {
    ShowPanel(&PlayfabGameController::FollowAndWinPanel);
}

void fetchBalance::OpenLink(const std::string& str) {
    platform::OpenUrl(str);
}
