#include "combat/BulletSpawanPlayer.h"

#include "combat/SpawaningPlayer.h"

// All units of a kind share one template, so the newest unit speaks for the kind; read at the hit.
int BulletSpawanPlayer::Damage() const {
    return SpawaningPlayer::spawanplayeInstance ? SpawaningPlayer::spawanplayeInstance->damageRate : 1;
}
