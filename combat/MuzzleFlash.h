#pragma once
// What every gun shows when it fires: both muzzle effects play and the muzzle light comes on
// (and stays on: only an enemy's death switches the squad's lights off).

#include "engine/Effects.h"
#include "engine/Ref.h"

namespace combat {

inline void MuzzleFlash(engine::Ref<engine::ParticleSystem>& first,
                        engine::Ref<engine::ParticleSystem>& second, engine::Ref<engine::Light>& light) {
    for (auto* effect : {&first, &second}) {
        if (*effect) {
            (*effect)->Play();
        }
    }
    if (light) {
        light->SetEnabled(true);
    }
}

}  // namespace combat
