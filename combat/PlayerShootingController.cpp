/*
 * Runs the squad leader, which fires at an enemy handed in by the caller and gathers boxes on
 * contact. A gathered box is reported to the game manager, advances the tile counter and may spawn
 * a unit at the spawn position with the same index as the shown tile. Both paths use the shared
 * PlayerHealthNew pool: firing stops when it is below zero, and some boxes add to it.
 */
#include "combat/PlayerShootingController.h"
#include "combat/ChildAt.h"

#include <string>

#include "combat/Bullet.h"
#include "combat/CollectionBoxes.h"
#include "combat/CombatSound.h"
#include "combat/Health.h"
#include "combat/MuzzleFlash.h"
#include "combat/PlayerHealthNew.h"
#include "core/GameManager.h"
#include "core/UiHandler.h"
#include "engine/Log.h"

void PlayerShootingController::OnCreate() {
    playerShootInstance = this;
}

void PlayerShootingController::OnFirstFrame() {
    if (engine::SceneObject* model = combat::ChildAt(object(), 0)) {
        animator_ = model->GetComponent<engine::Animator>();
    }
    tempvalue = 0;
    animator_.With([](engine::Animator& a) { a.SetTrigger("idel"); });
}

void PlayerShootingController::OnCollisionEnter(const engine::Collision& collision) {
    CollectBox(collision.object());
}

namespace {

// All four tags can be gathered, but AddUnit gives no unit for "Enemy".
bool IsBoxTag(const engine::SceneObject& o) {
    return o.CompareTag("Enemy") || o.CompareTag("EnemyBox") || o.CompareTag("MechineGun") ||
           o.CompareTag("LaderPlayer");
}

int SquadHealth() {
    PlayerHealthNew* health = PlayerHealthNew::playerhealthInstance.get();
    // A missing pool reads as 0, which still lets the leader fire, since firing stops only below
    // zero.
    return health ? health->currentHealth : 0;
}

}  // namespace

void PlayerShootingController::CollectBox(engine::SceneObject& box) {
    CollectionBoxes* boxState = box.GetComponent<CollectionBoxes>();
    // A box counts once its enemy is killed and only if it was not gathered before.
    if (!IsBoxTag(box) || !boxState || !boxState->enemyKilled || boxState->isAttached) {
        return;
    }
    GameManager::gamMangrInstance_.With([](GameManager& gm) {
        // A true result completes the level, yet the steps below still run for this last box.
        if (gm.BoxGathered()) {
            UiHandler::_instance.With([](UiHandler& ui) { ui.LevelComplete(); });
            combat::PlayWinSound(true);
            engine::Log::Info("tils collectedddddd..........");
        }
    });
    ++tempvalue;
    engine::Log::Info(std::to_string(tempvalue) + "tempvalue");
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        // Tile i stands for a count of i + 1: the third box makes tempvalue 3, shows tile 2 and
        // hides the others. Once the count passes the number of tiles, all of them are hidden and
        // no unit is added.
        bool current = static_cast<int>(i) == tempvalue - 1;
        tiles[i].With([current](engine::SceneObject& slot) { slot.SetActive(current); });
        if (current) {
            AddUnit(box.tag(), i);
        }
    }
    if (engine::SceneObject* marker = combat::ChildAt(object(), 1)) {
        marker->SetActive(false);
    }
    world().Destroy(&box);
    // Destroy takes effect at the end of the frame, so the box can still be touched and its state
    // written; the flag keeps another contact from counting it twice.
    boxState->isAttached = true;
}

void PlayerShootingController::AddUnit(const std::string& tag, std::size_t slot) {
    // Without a spawn position for the slot, the box gives neither a unit nor its health bonus.
    if (tag == "Enemy" || slot >= playerSpawanPostions.size() || !playerSpawanPostions[slot]) {
        return;
    }
    engine::Transform& at = playerSpawanPostions[slot]->transform();
    PlayerHealthNew* health = PlayerHealthNew::playerhealthInstance.get();
    auto place = [&](const engine::Template& tmpl, float lift) {
        engine::SceneObject* unit =
            world().Instantiate(tmpl, at.position() + engine::Vec3{0, lift, 0}, at.rotation());
        unit->SetParent(&object(), true);
        return unit;
    };
    if (tag == "EnemyBox") {
        spwanPlayerDups.emplace_back(place(spawnPlayer, 0.0f));
        // Bonuses go straight into the pool: not capped and not announced.
        if (health) {
            health->currentHealth += 10;
        }
    } else if (tag == "MechineGun") {
        mechinegunDups.emplace_back(place(mechineGun, -0.2f));
        // A pool exactly at its start value gets nothing; any other gets the full 20, so 97
        // becomes 117.
        if (health && health->currentHealth != health->startHealth) {
            health->currentHealth += 20;
        }
    } else if (tag == "LaderPlayer") {
        laderPlayerDups.emplace_back(place(laderPlayer, 0.85f));
        engine::Log::Info("ladeeworking");
    }
}

void PlayerShootingController::BulletAutoFire(engine::SceneObject* enemy) {
    if (!enemy || SquadHealth() < 0) {
        animator_.With([](engine::Animator& a) { a.SetTrigger("idel"); });
        engine::Log::Info("ebeny killed............");
        return;
    }
    GameManager::gamMangrInstance_.With([](GameManager& gm) {
        // camint acts as a latch: the first firing step requests the camera change, and later
        // steps skip it while the value is not 0.
        if (gm.camint == 0) {
            gm.changeCamera = true;
            gm.camint = 1;
            engine::Log::Info("camerannnnnnnnnnnnnnn");
        }
    });
    // Time adds up over calls. At a rate of 1 with steps of 0.4, the third call reaches 1.2 and
    // fires.
    timer += world().time().deltaTime;
    if (timer <= gunfireRate) {
        return;
    }
    // Without a fire position, the shot starts from the leader's own position and rotation.
    engine::Transform& muzzle = firePostion ? firePostion->transform() : transform();
    engine::SceneObject* shot =
        world().Instantiate(bulletPrefab, muzzle.position(), muzzle.rotation(), GameManager::LevelRoot());
    animator_.With([](engine::Animator& a) { a.SetTrigger("Shoot"); });
    combat::PlayEffectClip(0);
    combat::MuzzleFlash(shootPlayerEffect, shootPostionEffect, myLight);
    if (auto* bullet = shot->GetComponent<Bullet>()) {
        bullet->targetPostion = enemy;
    }
    if (engine::SceneObject* model = combat::ChildAt(object(), 0)) {
        model->transform().LookAt(enemy->transform().position());
    }
    // A target that cannot be hurt does not use up the interval.
    if (enemy->GetComponent<Health>()) {
        // Subtracting instead of zeroing keeps the excess: 1.2 leaves 0.2 toward the next shot, so
        // the average rate holds.
        timer -= gunfireRate;
    }
}
