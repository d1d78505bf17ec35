#pragma once
// What a held level must keep, gathered from a world: every health, every position under the
// level's root, and the count of shots in flight; and the pages that hold it.

#include <cstddef>
#include <vector>

#include "combat/EnemyBullet.h"
#include "combat/Health.h"
#include "combat/PlayerHealthNew.h"
#include "combat/SquadProjectile.h"
#include "core/GameManager.h"
#include "engine/Math.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

namespace content::test {

struct LevelState {
    std::vector<int> healths;
    std::vector<engine::Vec3> positions;
    std::size_t projectiles = 0;

    static void Positions(const engine::SceneObject& o, std::vector<engine::Vec3>& out) {
        out.push_back(o.transform().position());
        for (const engine::SceneObject* child : o.children()) {
            Positions(*child, out);
        }
    }
    static LevelState Of(engine::World& world) {
        LevelState s;
        for (Health* h : world.FindObjectsOfType<Health>()) {
            s.healths.push_back(h->currentHealth);
        }
        for (PlayerHealthNew* h : world.FindObjectsOfType<PlayerHealthNew>()) {
            s.healths.push_back(h->currentHealth);
        }
        if (engine::SceneObject* root = GameManager::LevelRoot()) {
            Positions(*root, s.positions);
        }
        s.projectiles =
            world.FindObjectsOfType<SquadProjectile>().size() + world.FindObjectsOfType<EnemyBullet>().size();
        return s;
    }
    bool operator==(const LevelState&) const = default;
};

// A page that covers the level, with the buttons that open it from the level and close it again.
struct PageButtons {
    const char* page;
    const char* open;
    const char* close;
};
inline constexpr PageButtons kCoveringPages[] = {
    {"Settings_Page", "SettingsButton", "SettingsCloseButton"},
    {"Upgrade_Page", "UpgradeButton", "UpgradeBackButton"},
};

}  // namespace content::test
