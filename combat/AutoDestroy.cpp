/*
 * Schedules one delayed Destroy, so no per-frame countdown is needed.
 */
#include "combat/AutoDestroy.h"

#include "engine/World.h"

void AutoDestroy::OnFirstFrame() {
    world().Destroy(&object(), duration);
}
