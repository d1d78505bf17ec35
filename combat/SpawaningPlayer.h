#pragma once
// The squad unit yielded by an "EnemyBox" box: turns as a whole toward its target.

#include "combat/SquadUnit.h"
#include "engine/ClassSlot.h"

class SpawaningPlayer : public SquadUnit {
  public:
    static inline engine::Ref<SpawaningPlayer> spawanplayeInstance;
    PEBBLE_CLASS_SLOT(spawanplayeInstance);
    void OnCreate() override { spawanplayeInstance = this; }

  protected:
    int ShotClip() const override { return 1; }
    void TurnToward(engine::Vec3 target) override;
};
