#include "combat/BulletMechineGun.h"

#include "combat/MechineGun.h"

// All units of a kind share one template, so the newest unit speaks for the kind; read at the hit.
int BulletMechineGun::Damage() const {
    return MechineGun::mechineGunInstance ? MechineGun::mechineGunInstance->damageRate : 1;
}
