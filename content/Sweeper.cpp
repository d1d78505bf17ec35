/*
 * Each physics step moves the blade along x, turns it at either end and then tests its box against
 * the leader's position. A touch costs the squad health and starts a pause during which the blade
 * moves on but does no harm.
 */
#include "content/Sweeper.h"

#include <algorithm>
#include <cmath>

#include "combat/PlayerHealthNew.h"
#include "combat/PlayerShootingController.h"
#include "engine/World.h"

namespace {
// About half the leader's body: the blade touches it before their centres meet.
constexpr float kLeaderRadius = 0.5f;
}  // namespace

void Sweeper::OnPhysicsStep() {
    const float dt = world().time().deltaTime;
    engine::Transform& at = transform();
    engine::Vec3 p = at.localPosition();
    // The ends may be given in either order.
    const float lo = std::min(fromX, toX), hi = std::max(fromX, toX);
    p.x += Velocity() * dt;
    if (p.x >= hi) {
        p.x = hi;
        direction_ = -1;
    } else if (p.x <= lo) {
        p.x = lo;
        direction_ = 1;
    }
    at.SetLocalPosition(p);
    spared_ = std::max(0.0f, spared_ - dt);
    PlayerShootingController* leader = PlayerShootingController::playerShootInstance.get();
    PlayerHealthNew* squad = PlayerHealthNew::playerhealthInstance.get();
    if (!leader || !squad || spared_ > 0 || squad->currentHealth <= 0) {
        return;
    }
    const engine::Vec3 off = leader->transform().position() - at.position();
    // With the default sizes they touch when less than 2 apart in x (1.5 + 0.5) and less than 1 in
    // z.
    if (std::abs(off.x) < halfWidth + kLeaderRadius && std::abs(off.z) < halfDepth + kLeaderRadius) {
        for (int i = 0; i < hits && squad->currentHealth > 0; ++i) {
            squad->TakeDamage(PlayerHealthNew::kHitDamage);
        }
        spared_ = hitPause;
    }
}
