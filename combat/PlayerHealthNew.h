#pragma once
// The squad's one shared health pool, on the leader. Every enemy hit costs 3; running out loses the level.

#include "engine/Animator.h"
#include "engine/ClassSlot.h"
#include "engine/Event.h"
#include "engine/SceneObject.h"

class PlayerHealthNew : public engine::Component {
  public:
    static inline engine::Ref<PlayerHealthNew> playerhealthInstance;
    PEBBLE_CLASS_SLOT(playerhealthInstance);
    // What every enemy hit costs, whatever the shot says.
    static constexpr int kHitDamage = 3;

    int startHealth = 100;
    int currentHealth = 0;
    engine::Event<float> OnHealthPctChanged;
    engine::Ref<engine::Animator> animator_;

    void OnCreate() override;
    void OnEnable() override;
    void OnFirstFrame() override;

    // Removes 3 whatever `damageAmount` says: enemy shots all hit alike.
    void TakeDamage(int damageAmount);
    void ModifHealth(int amount);
    void PlayerDie();

  private:
    void Announce();
};
