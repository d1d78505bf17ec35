#pragma once
// The short looks a frame of the scene implies but does not hold, found by comparing it with the
// frame before: a muzzle flash each time a particle system is played, a hit flash and a rising
// number on whatever a health bar shrinks for, a burst where a fighter or a pickup disappears (a
// big one for an enemy), and the way each shot travels (its tracer). It reads the world and changes nothing
// in it.

#include <unordered_map>
#include <vector>

#include "engine/Effects.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/Widgets.h"
#include "engine/World.h"

namespace viewer {

class SceneFx {
  public:
    struct Flash {
        engine::Vec3 at;
        engine::Color colour;
        float born;
        float size;
    };
    struct Burst {
        engine::Vec3 at;
        engine::Color colour;
        float born;
        bool kill = false;  // an enemy's: bigger, with a shock ring
    };
    // A number rising from a fighter its bar shrank for: the share of its health the hit took, in
    // hundredths (the bar is all the player sees of it).
    struct Pop {
        engine::Vec3 at;
        int amount;
        float born;
        bool enemy;
    };
    static constexpr float kFlashLife = 0.09f;
    static constexpr float kPopLife = 0.8f;
    static constexpr float kBurstLife = 0.7f;
    static constexpr float kHitLife = 0.15f;

    // Looks at the world's state at time `now` (real seconds); once per drawn frame.
    void Update(engine::World& world, float now);

    const std::vector<Flash>& flashes() const { return flashes_; }
    const std::vector<Burst>& bursts() const { return bursts_; }
    const std::vector<Pop>& pops() const { return pops_; }
    // How far the object (or the fighter it belongs to) is turned white by a fresh hit, 0..1.
    float HitGlow(const engine::SceneObject& object, float now) const;
    // How far the object moved since the frame before (zero for one new this frame).
    engine::Vec3 Motion(const engine::SceneObject& object) const;

  private:
    struct Played {
        engine::Ref<engine::ParticleSystem> system;
        int count;
    };
    struct Bar {
        engine::Ref<engine::Image> image;
        float fill;
    };
    struct Body {
        engine::Ref<engine::SceneObject> object;
        engine::Vec3 last;
        engine::Color colour;
        bool seen;
        bool ground;
        bool enemy;
    };
    struct Moving {
        engine::Ref<engine::SceneObject> object;
        engine::Vec3 last, motion;
        bool seen;
    };

    std::unordered_map<const engine::ParticleSystem*, Played> played_;
    std::unordered_map<const engine::Image*, Bar> bars_;
    std::unordered_map<const engine::SceneObject*, Body> bodies_;
    std::unordered_map<const engine::SceneObject*, Moving> shots_;
    std::unordered_map<const engine::SceneObject*, float> hits_;
    std::vector<Flash> flashes_;
    std::vector<Burst> bursts_;
    std::vector<Pop> pops_;
};

// Whether a model is one of the enemies (drawn larger, with a rim, and bursting big).
bool IsEnemyModel(const std::string& model);

}  // namespace viewer
