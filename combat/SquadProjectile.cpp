/*
 * Moves a projectile toward its target each physics step, then casts a ray from the new position
 * and passes what it meets to Strike. A projectile ends by damaging something with Health, by
 * losing its target or by running out of its lifetime, which is scheduled on the first frame.
 */
#include "combat/SquadProjectile.h"

#include "combat/Health.h"
#include "combat/ProjectileFlight.h"
#include "engine/Log.h"

void SquadProjectile::OnFirstFrame() {
    world().Destroy(&object(), combat::kProjectileLifeSeconds);
}

void SquadProjectile::OnPhysicsStep() {
    engine::SceneObject* target = targetPostion.get();
    if (!target) {
        // The target is gone: the projectile goes at the end of the frame, but still looks ahead now.
        world().Destroy(&object());
    } else {
        engine::Vec3 destination = target->transform().position() + engine::Vec3::Up();
        transform().SetPosition(
            combat::HomeStep(transform().position(), destination, bulletSpeed, world().time().deltaTime));
    }
    if (auto hit = combat::LookAhead(world(), transform().position(), RayDirection())) {
        Strike(*hit->collider);
    }
}

bool SquadProjectile::Strike(engine::Collider& collider) {
    Health* health = collider.object().GetComponent<Health>();
    // Colliders without Health on their own object are ignored, so the projectile flies on past
    // them.
    if (!health) {
        return false;
    }
    engine::Log::Info(HitLogPrefix() + combat::ParentName(collider.object()));
    health->TakeDamage(Damage());
    world().Destroy(&object());
    return true;
}
