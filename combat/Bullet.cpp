#include "combat/Bullet.h"

// The leader's shots hit for a fixed amount, whatever the leader's own settings.
int Bullet::Damage() const {
    return 5;
}
