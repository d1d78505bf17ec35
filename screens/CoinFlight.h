#pragma once
// The flying-coin effect of the upgrade and chest pages: a copy of a coin template pops up near
// a point, flies to the coin counter, fades and is removed.

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/SceneObject.h"

namespace CoinFlight {

// One coin: a copy of `coin` under the template's parent at `base` + (5x, 5y, base.z + zOffset),
// (x, y) a random point of the unit sphere. With `soundDelay` >= 0 its own audio source plays then.
engine::SceneObject* Launch(engine::Component& owner, engine::SceneObject& coin, engine::Vec3 base,
                            float zOffset, engine::SceneObject& target, float soundDelay);

}  // namespace CoinFlight
