/*
 * Registers the box for the win count, then each frame checks range and tag before stepping it
 * toward the leader. A soldier inside reports through the flags: Enemy_Controller clears
 * enemyKilled, and Health::Die sets it again together with isbox.
 */
#include "combat/CollectionBoxes.h"

#include "core/GameManager.h"
#include "engine/Log.h"
#include "engine/World.h"

void CollectionBoxes::OnCreate() {
    enemyKilled = true;
}

void CollectionBoxes::OnFirstFrame() {
    player = world().Find("Player");
    GameManager::gamMangrInstance_.With([](GameManager& gm) { gm.BoxRegistered(); });
}

void CollectionBoxes::OnFrame() {
    engine::SceneObject* leader = player.get();
    if (!leader) {
        return;
    }
    bool inRange = engine::Distance(transform().position(), leader->transform().position()) <= boxPullRange;
    if (!inRange) {
        return;
    }
    // isbox is false by default and set by Health::Die, so an EnemyBox is not pulled while its
    // soldier lives.
    if (isbox && object().CompareTag("EnemyBox")) {
        engine::Log::Info("1111111111111111");
        Pull(*leader);
    } else if (object().CompareTag("Enemy") || object().CompareTag("LaderPlayer")) {
        engine::Log::Info("2222222222222222");
        Pull(*leader);
    }
}

void CollectionBoxes::Pull(engine::SceneObject& leader) {
    engine::Vec3 target = leader.transform().position();
    transform().LookAt(target);
    // A step length per frame, not per second: the pull is faster at higher frame rates.
    float step = pullingForce * world().time().fixedDeltaTime;
    transform().SetPosition(engine::MoveTowards(transform().position(), target, step));
}
