#pragma once
// The floating bar of an enemy's health.

#include "combat/Health.h"
#include "combat/HealthBarBase.h"

class HealtBar : public HealthBarBase<Health> {};
