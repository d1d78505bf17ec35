#pragma once
// The squad unit yielded by a "MechineGun" box: only its turret (first child) turns.

#include "combat/SquadUnit.h"
#include "engine/ClassSlot.h"

class MechineGun : public SquadUnit {
  public:
    static inline engine::Ref<MechineGun> mechineGunInstance;
    PEBBLE_CLASS_SLOT(mechineGunInstance);
    void OnCreate() override { mechineGunInstance = this; }

  protected:
    int ShotClip() const override { return 2; }
    void TurnToward(engine::Vec3 target) override;
};
