#pragma once
// The main-menu header bar: both balances every frame, the tournament countdown, and the panel
// buttons, which forward to the backend controller.

#include <string>

#include "engine/Animator.h"
#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"

class fetchBalance : public engine::Component {
  public:
    static inline engine::Ref<fetchBalance> instance;
    PEBBLE_CLASS_SLOT(instance);

    engine::Ref<engine::Text> MenuSatValueTxt;  // optional
    engine::Ref<engine::Text> plumoText;
    engine::Ref<engine::Text> _menudaysText, _menuHoursText, _menuMinutesText, _menuSecondsText;
    // Over the countdown: which board's period it counts down ("WEEK ENDS IN").
    engine::Ref<engine::Text> countdownLabel;
    engine::Ref<engine::SceneObject> LeaderboardTimerBtn;

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFrame() override;
    void updateHeaderScores();

    void TournamentBtn();
    void OpenTournament();
    void RedeemPanel();
    void LuckyPanel();
    void SharePanel();
    void LeaderboardPanel();
    void PlumoInfoPanel();
    void OpenReferrelPanel();
    void FollowAndWinPanel();
    void OpenLink(const std::string& str);

    // The tournament entry shared with the profile strip: the tutorial once more on the second
    // press of a new player, else the weekly tournament.
    static void TutorialGate(const engine::World& world);

    engine::Animator* animForTest() const { return anim.get(); }

  private:
    engine::Ref<engine::Animator> anim;
};
