#pragma once
// Runs actions bound in the scene when its panel is shown (after a delay) or hidden.

#include "engine/Component.h"
#include "engine/Event.h"

class OnEnableScriptLeaderboard : public engine::Component {
  public:
    float DelayTime = 0;
    engine::Event<> InvokeFunc;
    engine::Event<> InvokeDisFunc;
    engine::Event<> OnAnimCompleteEvent;

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

    void InvokeStart();
    void OnCompleteScene();
    void RigidBodyOn();
    void WaitFor();
    void DestroyObject();
};
