#pragma once
// The squad unit yielded by a "LaderPlayer" box: silent, turns as a whole.

#include "combat/SquadUnit.h"
#include "engine/ClassSlot.h"

class LaderPlayer : public SquadUnit {
  public:
    static inline engine::Ref<LaderPlayer> laderplayeInstance;
    PEBBLE_CLASS_SLOT(laderplayeInstance);
    void OnCreate() override { laderplayeInstance = this; }

  protected:
    int ShotClip() const override { return -1; }
    void TurnToward(engine::Vec3 target) override;
};
