#pragma once
// What both enemy kinds share: their settings, the shot they launch, and the calls that let the
// squad fire back at them.

#include <vector>

#include "engine/Animator.h"
#include "engine/Effects.h"
#include "engine/World.h"

class EnemyShooter : public engine::Component {
  public:
    float gunfireRate = 1;
    // Kept for the scene's sake: every enemy hit costs the squad the same.
    int damageRate = 1;
    engine::Template bulletPrefab;
    engine::Ref<engine::SceneObject> firePostion;
    float shootRange = 25;
    engine::Ref<engine::ParticleSystem> enemyShootEffect, onenEmyShootEffect;
    engine::Ref<engine::Light> pointlight;
    float timer = 0;
    engine::Ref<engine::Animator> animator_;

  protected:
    // Launches one projectile from the muzzle; `faceLeader` turns it toward the squad leader.
    void Launch(int clip, bool faceLeader);
    // The leader, or null; *distance is set to the leader's distance when there is one.
    engine::SceneObject* Leader(float* distance) const;
    // Calls the fire step of each unit of `units` with this enemy, then turns toward the leader
    // if any was called (the leader stands still within a step, so one turn is the same as many).
    template <class Unit>
    void EngageUnits(const std::vector<engine::Ref<engine::SceneObject>>& units, engine::Vec3 leaderPos) {
        bool called = false;
        for (const auto& unit : units) {
            if (Unit* u = unit ? unit->template GetComponent<Unit>() : nullptr) {
                u->BulletAutoFire(&object());
                called = true;
            }
        }
        if (called) {
            FaceLeader(leaderPos);
        }
    }
    void FaceLeader(engine::Vec3 leaderPos);
    // The squad's health now, or false when there is no squad.
    static bool SquadHealth(int* health);
};
