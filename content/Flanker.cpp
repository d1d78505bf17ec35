#include "content/Flanker.h"

#include <algorithm>
#include <cmath>

#include "combat/Health.h"
#include "combat/PlayerHealthNew.h"
#include "combat/PlayerShootingController.h"
#include "content/Encounter.h"
#include "engine/Log.h"
#include "engine/World.h"

namespace {

// Centre to centre on the ground: its box's half size and about half the leader's body, so the
// strike lands as the two touch.
constexpr float kReach = 1.6f;
// How far from the leader a strike throws it back: clear of the squad, so that once it is shot its
// box is touched afresh and gathered like any other.
constexpr float kRecoil = 4;

Health* SoldierOf(engine::SceneObject& box) {
    for (engine::SceneObject* child : box.children()) {
        if (auto* health = child->GetComponent<Health>()) {
            return health;
        }
    }
    return nullptr;
}

}  // namespace

void Flanker::OnPhysicsStep() {
    velocity_ = {};
    Health* soldier = SoldierOf(object());
    PlayerShootingController* leader = PlayerShootingController::playerShootInstance.get();
    PlayerHealthNew* squad = PlayerHealthNew::playerhealthInstance.get();
    if (Standing() || !soldier || soldier->isEnemyDie || !leader || !squad || squad->currentHealth <= 0) {
        return;
    }
    engine::Transform& at = transform();
    const engine::Vec3 me = at.position(), target = leader->transform().position();
    const engine::Vec2 off{target.x - me.x, target.z - me.z};
    const float d = off.Length();
    if (state_ == State::Waiting) {
        if (d >= wake) {
            return;
        }
        state_ = State::Running;
    }
    const float dt = world().time().deltaTime;
    if (d > kReach) {
        const float step = std::min(speed * dt, d - kReach);
        engine::Vec3 p = at.localPosition();
        const float x0 = p.x, z0 = p.z;
        p.x = std::clamp(p.x + off.x / d * step, -laneX, laneX);
        p.z += off.y / d * step;
        at.SetLocalPosition(p);
        velocity_ = {(p.x - x0) / dt, (p.z - z0) / dt};
        ran_ += step;
    }
    const engine::Vec3 now = at.position();
    const engine::Vec2 left{target.x - now.x, target.z - now.z};
    const float gap = left.Length();
    if (gap <= kReach + 1e-3f) {
        engine::Vec3 p = at.localPosition();
        const engine::Vec2 back = gap > 1e-4f ? left * (-1.0f / gap) : engine::Vec2{0, 1};
        p.x = std::clamp(p.x + back.x * (kRecoil - gap), -laneX, laneX);
        p.z += back.y * (kRecoil - gap);
        at.SetLocalPosition(p);
        Strike();
    } else if (ran_ >= run) {
        Stand();
    }
}

void Flanker::Stand() {
    state_ = State::Stands;
    velocity_ = {};
    // From here on it is a soldier like the others: it holds the squad until it dies.
    for (engine::SceneObject* child : object().children()) {
        if (auto* encounter = child->GetComponent<Encounter>()) {
            encounter->SetEnabled(true);
        }
    }
}

void Flanker::Strike() {
    engine::Log::Info("a flanker reached the squad");
    PlayerHealthNew* squad = PlayerHealthNew::playerhealthInstance.get();
    for (int i = 0; i < hits && squad->currentHealth > 0; ++i) {
        squad->TakeDamage(PlayerHealthNew::kHitDamage);
    }
    Stand();
    state_ = State::Struck;
}
