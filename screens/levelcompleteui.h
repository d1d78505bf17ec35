#pragma once
// The level-complete page: pays the level's coins once per scene life, plays the stars, moves
// the upgrade-unlock bar one completion on and opens the unlock page when it fills.

#include <vector>

#include "engine/Animator.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Widgets.h"

class levelcompleteui : public engine::Component {
  public:
    engine::Ref<engine::Text> Reward_text;
    // Shown while a won level waits for the server (it counts once the game is online again).
    engine::Ref<engine::Text> waitLine;
    engine::Ref<engine::Image> upgradeunlockbar;
    engine::Ref<engine::Text> upgradeunlocktext;
    // One per star; each star's object also carries an image and its sound.
    std::vector<engine::Ref<engine::Animator>> Star_Animators;
    int32_t lvlcompleteCount = 0;
    int32_t lvlcoins = 0;
    float levelsTarget = 5;

    void OnEnable() override;

    void call_nextlevel();
    void call_retry();
    void call_chestpage();
    void call_videoreward();

  private:
    void PayLevel();
    void ResetLCStars();
    engine::Routine ShowStars();
    engine::Routine CalcFishProgress();
    engine::Routine call_upgradeunlockpage();
    void SetBar(float fill, const std::string& label);

    bool paid_ = false;
};
