/*
 * Pairs a projectile component with a small coloured sphere and wraps both in a template: a name
 * plus a function that fills in the root object it is given. The public functions differ only in
 * the component type, name and colour they pass to one shared helper.
 */
#include "content/TemplatesProjectiles.h"

#include "combat/Bullet.h"
#include "combat/BulletLaderPlayer.h"
#include "combat/BulletMechineGun.h"
#include "combat/BulletSpawanPlayer.h"
#include "combat/EnemyBullet.h"
#include "content/TemplateParts.h"

namespace content {

namespace {

// Kind must be a component type that AddComponent can create without arguments. The build function
// runs after this call has returned, so it captures the colour by value.
template <class Kind>
engine::Template ProjectileTemplate(const char* name, engine::Color color) {
    return {name, [color](engine::SceneObject& root) {
                root.AddComponent<Kind>();
                AddModel(root, "shot", engine::ShapeKind::Sphere, {0.2f, 0.2f, 0.2f}, color);
            }};
}

}  // namespace

engine::Template LeaderBulletTemplate() {
    return ProjectileTemplate<Bullet>("Bullet", palette::kProjectile);
}
engine::Template SpawnUnitBulletTemplate() {
    return ProjectileTemplate<BulletSpawanPlayer>("BulletSpawanPlayer", palette::kProjectile);
}
engine::Template MechineGunBulletTemplate() {
    return ProjectileTemplate<BulletMechineGun>("BulletMechineGun", palette::kProjectile);
}
engine::Template LaderBulletTemplate() {
    return ProjectileTemplate<BulletLaderPlayer>("BulletLaderPlayer", palette::kProjectile);
}
engine::Template EnemyBulletTemplate() {
    // Enemy shots are yellow too, tinged orange so they read apart from the squad's.
    return ProjectileTemplate<EnemyBullet>("EnemyBullet", {1, 0.6f, 0.05f, 1});
}

}  // namespace content
