#pragma once
// The settings page of the level scene: sound, music and vibration toggles, rate and close.
// Each toggle's state is the "isOn" bool of its animator.

#include "engine/Animator.h"
#include "engine/Component.h"
#include "engine/Ref.h"

class Settingsui : public engine::Component {
  public:
    engine::Ref<engine::Animator> soundBtn;
    engine::Ref<engine::Animator> musicBtn;
    engine::Ref<engine::Animator> vibrationBtn;

    void OnEnable() override;

    void OnOrOFF(engine::Animator& animator);
    void OnOffSounds(engine::Animator& animator);
    void OnOffMuisc(engine::Animator& animator);
    void OnOffVibration(engine::Animator& animator);
    void call_settingsclose();
    void call_rate();
};
