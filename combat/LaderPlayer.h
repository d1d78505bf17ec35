#pragma once
// The squad unit yielded by a "LaderPlayer" box: silent, turns as a whole.

#include "combat/SquadUnit.h"

class LaderPlayer : public SquadUnit {
  public:
    static inline engine::Ref<LaderPlayer> laderplayeInstance;
    void OnCreate() override { laderplayeInstance = this; }

  protected:
    int ShotClip() const override { return -1; }
    void TurnToward(engine::Vec3 target) override;
};
