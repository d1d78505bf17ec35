#pragma once
// The squad leader: fires at the enemies that call it, and turns the boxes it touches into squad units.

#include <vector>

#include "engine/Animator.h"
#include "engine/ClassSlot.h"
#include "engine/Effects.h"
#include "engine/Physics.h"
#include "engine/World.h"

class PlayerShootingController : public engine::Component {
  public:
    static inline engine::Ref<PlayerShootingController> playerShootInstance;
    PEBBLE_CLASS_SLOT(playerShootInstance);

    float gunfireRate = 1;
    float timer = 0;
    engine::Ref<engine::SceneObject> firePostion;
    engine::Template bulletPrefab;
    engine::Ref<engine::ParticleSystem> shootPlayerEffect, shootPostionEffect;
    engine::Ref<engine::Animator> animator_;
    engine::Ref<engine::Light> myLight;
    std::vector<engine::Ref<engine::SceneObject>> tiles;
    std::vector<engine::Ref<engine::SceneObject>> playerSpawanPostions;
    engine::Template spawnPlayer, mechineGun, laderPlayer;
    int tempvalue = 0;
    std::vector<engine::Ref<engine::SceneObject>> spwanPlayerDups, mechinegunDups, laderPlayerDups;

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnCollisionEnter(const engine::Collision& collision) override;

    // One step of automatic fire at `enemy` (null: the enemy is gone).
    void BulletAutoFire(engine::SceneObject* enemy);
    // Gathers `box` if it is a collectible box; the contact handler calls it.
    void CollectBox(engine::SceneObject& box);

  private:
    void AddUnit(const std::string& tag, std::size_t slot);
};
