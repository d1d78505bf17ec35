#pragma once
// The upgrade-unlocked page: pictures the upgrade that progress has just made available and
// offers a rewarded video for 1000 coins.

#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"

class upgradeunlockui : public engine::Component {
  public:
    std::vector<engine::Ref<engine::SceneObject>> fishes;
    int32_t unlocked = 0;

    void OnEnable() override;
    void Freeclaim();
    void closeclaimpage();
    void SetupFish();
};
