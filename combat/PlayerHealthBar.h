#pragma once
// The floating bar of the squad's shared health.

#include "combat/HealthBarBase.h"
#include "combat/PlayerHealthNew.h"

class PlayerHealthBar : public HealthBarBase<PlayerHealthNew> {};
