#pragma once
// Tweens: values of scene objects (position, scale, an image's alpha or fill) animated over time
// by the world's frame, with delays, eases, loops and completion callbacks.
//
//   engine::Tweens::Of(world()).MoveLocal(*obj, to, 0.4f)
//       .SetEase(engine::Ease::Spring).SetDelay(0.1f).OnComplete(this, [this] { ... });
//
// Rules:
// - Tweens advance once per frame, after the delayed calls and the service timers, in scaled time
//   (stop while the time scale is 0) unless SetUnscaled() is asked for. A tween of an object in a
//   held subtree (World::Hold) waits where it is.
// - A tween reads its start value when it starts (after its delay), unless From() gave one; From()
//   puts the target at that value at once.
// - loops: 1 plays once, n plays n cycles, -1 never ends. With LoopType::Yoyo every second cycle
//   runs backwards (so a pulse "to 1.2 and back" is loops -1, Yoyo).
// - The callback of OnComplete runs once when the last cycle ends (never for endless tweens) and
//   not at all once its owner component is gone. A tween whose target object is destroyed ends
//   silently.
// - Kill(target) stops every tween of that object, including fades of images on it.
// - Setters are meant for the moment of creation; the handle is weak and does nothing once the
//   tween has ended.

#include <functional>
#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/Ref.h"

namespace engine {

class World;
class SceneObject;
class Component;
class Image;

enum class Ease {
    Linear,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InSine,
    OutSine,
    InOutSine,
    InBack,
    OutBack,
    InOutBack,
    InBounce,
    OutBounce,
    InOutBounce,
    OutElastic,
    // Overshoots and settles like a damped spring.
    Spring,
};

// Eased share of the way for progress `t` in 0..1 (0 at 0 and 1 at 1 for every ease).
float Evaluate(Ease ease, float t);

enum class LoopType { Restart, Yoyo };

namespace detail {
struct TweenState;
}

// Handle of one running tween; copies refer to the same tween.
class Tween {
  public:
    Tween() = default;

    Tween SetEase(Ease ease) const;
    Tween SetDelay(float seconds) const;
    Tween SetLoops(int loops, LoopType type = LoopType::Restart) const;
    // Runs on unscaled time (keeps going while the game clock is stopped).
    Tween SetUnscaled(bool unscaled = true) const;
    // Starts from `value` instead of the current one, and puts the target there now.
    Tween From(Vec3 value) const;
    Tween From(float value) const;
    // `action` runs once after the last cycle, unless `owner` is gone by then.
    Tween OnComplete(Component* owner, std::function<void()> action) const;

    // Running (or waiting on its delay).
    bool active() const;
    // Stops it; with `complete` the target jumps to the end value and the callback runs.
    void Kill(bool complete = false) const;

  private:
    friend class Tweens;
    explicit Tween(std::weak_ptr<detail::TweenState> state) : state_(std::move(state)) {}
    std::weak_ptr<detail::TweenState> state_;
};

// The tweens of one world, owned by it; its frame advances them in their own phase.
class Tweens {
  public:
    static Tweens& Of(World& world);

    explicit Tweens(World& world);
    ~Tweens();
    Tweens(const Tweens&) = delete;
    Tweens& operator=(const Tweens&) = delete;

    Tween MoveLocal(SceneObject& target, Vec3 to, float duration);
    Tween Move(SceneObject& target, Vec3 to, float duration);  // world position
    Tween Scale(SceneObject& target, Vec3 to, float duration);
    Tween Scale(SceneObject& target, float to, float duration) {
        return Scale(target, Vec3{to, to, to}, duration);
    }
    // The image's colour alpha.
    Tween Fade(Image& image, float alpha, float duration);
    Tween Fill(Image& image, float amount, float duration);
    // Any float, written through `apply`; the tween lives as long as `owner` and counts as a tween of its
    // object.
    Tween Value(Component& owner, float from, float to, float duration, std::function<void(float)> apply);

    // Stops every tween of `target`; with `complete` each jumps to its end and runs its callback.
    // Returns how many were stopped.
    int Kill(const SceneObject& target, bool complete = false);
    int KillAll();
    bool IsTweening(const SceneObject& target) const;
    int activeCount() const;

    // Advances every tween; the world's frame calls it with the frame's scaled and unscaled times.
    void Update(float scaledDelta, float unscaledDelta);

  private:
    Tween Add(std::shared_ptr<detail::TweenState> state);

    World& world_;
    std::vector<std::shared_ptr<detail::TweenState>> tweens_;
    // Tweens created while Update runs join after it.
    std::vector<std::shared_ptr<detail::TweenState>> added_;
    bool updating_ = false;
};

}  // namespace engine
