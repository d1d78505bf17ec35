#pragma once
// An enemy's health. Its death frees the enemy's box, lets the squad move on, turns the combat view
// off and counts toward the win by kills.

#include "engine/Animator.h"
#include "engine/ClassSlot.h"
#include "engine/Event.h"
#include "engine/SceneObject.h"

class Health : public engine::Component {
  public:
    static inline engine::Ref<Health> healthInstance;
    PEBBLE_CLASS_SLOT(healthInstance);

    int startHealth = 100;
    int currentHealth = 0;
    engine::Event<float> OnHealthPctChanged;
    engine::Ref<engine::Animator> animator_;
    bool isEnemyDie = false;

    void OnCreate() override;
    void OnEnable() override;
    void OnFirstFrame() override;

    void TakeDamage(int damageAmount);
    // Adds `amount` (negative removes); never kills.
    void ModifHealth(int amount);
    void Die();

  private:
    void Announce();
};
