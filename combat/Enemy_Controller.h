#pragma once
// A soldier standing in a box: while the squad leader is within range it fires at the squad and
// calls the squad's fire steps with itself as the target.

#include "combat/EnemyShooter.h"
#include "engine/ClassSlot.h"

class Enemy_Controller : public EnemyShooter {
  public:
    static inline engine::Ref<Enemy_Controller> enemyController_Inctace;
    PEBBLE_CLASS_SLOT(enemyController_Inctace);

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnPhysicsStep() override;

  private:
    void FireStep();
};
