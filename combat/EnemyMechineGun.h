#pragma once
// An enemy gun: fires at its fixed interval wherever the squad is, and while the squad leader is
// within range calls the squad's fire steps with itself as the target.

#include "combat/EnemyShooter.h"
#include "engine/ClassSlot.h"

class EnemyMechineGun : public EnemyShooter {
  public:
    static inline engine::Ref<EnemyMechineGun> enemyMechinegun_Inctace;
    PEBBLE_CLASS_SLOT(enemyMechinegun_Inctace);

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnPhysicsStep() override;

  private:
    void FireStep();
};
