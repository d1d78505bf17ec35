#include "combat/BulletLaderPlayer.h"

#include "combat/LaderPlayer.h"

// All units of a kind share one template, so the newest unit speaks for the kind; read at the hit.
int BulletLaderPlayer::Damage() const {
    return LaderPlayer::laderplayeInstance ? LaderPlayer::laderplayeInstance->damageRate : 1;
}
