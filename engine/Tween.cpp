/*
 * Animates positions, scales, image alpha and fill, or a caller's own value over time. The factory
 * methods build a shared state and put it in a list, while the returned handle has only a weak
 * link, so its setters do nothing once the state is gone. Update advances the states by scaled or
 * unscaled time, maps their progress through Evaluate and writes the result to the target. A
 * finished or killed tween is only flagged; the end of an Update pass removes it. Tweens added
 * during a pass wait in added_ until it is over.
 */
#include "engine/Tween.h"

#include <algorithm>
#include <cmath>

#include "engine/Assert.h"
#include "engine/Component.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"
#include "engine/World.h"

namespace engine {

namespace {

// Four parabolas that meet at 1, where the bounce hits the floor: the first gets there at t = 1 /
// 2.75, since 7.5625 / (2.75 * 2.75) is 1. The later ones dip to 0.75, 0.9375 and 0.984375, and
// the last is back at 1 for t = 1.
float OutBounce(float t) {
    constexpr float n = 7.5625f;
    constexpr float d = 2.75f;
    if (t < 1 / d) {
        return n * t * t;
    }
    if (t < 2 / d) {
        t -= 1.5f / d;
        return n * t * t + 0.75f;
    }
    if (t < 2.5f / d) {
        t -= 2.25f / d;
        return n * t * t + 0.9375f;
    }
    t -= 2.625f / d;
    return n * t * t + 0.984375f;
}

}  // namespace

float Evaluate(Ease ease, float t) {
    // The input is clamped but the result is not: at 0.5 OutBack gives about 1.088 and InBack
    // about -0.088, which carries a target past its end or behind its start.
    t = Clamp01(t);
    constexpr float c1 = 1.70158f;
    constexpr float c2 = c1 * 1.525f;
    constexpr float c3 = c1 + 1;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            // The second half mirrors the first about the middle: 0.25 gives 0.125 and 0.75 gives
            // 0.875.
            return t < 0.5f ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2.0f) / 2;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - std::pow(1 - t, 3.0f);
        case Ease::InOutCubic:
            return t < 0.5f ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3.0f) / 2;
        case Ease::InSine:
            return 1 - std::cos(t * kPi / 2);
        case Ease::OutSine:
            return std::sin(t * kPi / 2);
        case Ease::InOutSine:
            return -(std::cos(kPi * t) - 1) / 2;
        case Ease::InBack:
            return c3 * t * t * t - c1 * t * t;
        case Ease::OutBack:
            return 1 + c3 * std::pow(t - 1, 3.0f) + c1 * std::pow(t - 1, 2.0f);
        case Ease::InOutBack:
            return t < 0.5f ? (std::pow(2 * t, 2.0f) * ((c2 + 1) * 2 * t - c2)) / 2
                            : (std::pow(2 * t - 2, 2.0f) * ((c2 + 1) * (t * 2 - 2) + c2) + 2) / 2;
        case Ease::InBounce:
            return 1 - OutBounce(1 - t);
        case Ease::OutBounce:
            return OutBounce(t);
        case Ease::InOutBounce:
            // Each half is a bounce at double speed and half height: 0.25 gives (1 -
            // OutBounce(0.5)) / 2, which is (1 - 0.765625) / 2 or about 0.117.
            return t < 0.5f ? (1 - OutBounce(1 - 2 * t)) / 2 : (1 + OutBounce(2 * t - 1)) / 2;
        case Ease::OutElastic:
            // The formula alone gives about 1.0005 at t = 1, so the ends are returned exactly and
            // the target stops on its end value.
            if (t <= 0 || t >= 1) {
                return t;
            }
            return std::pow(2.0f, -10 * t) * std::sin((t * 10 - 0.75f) * (2 * kPi / 3)) + 1;
        case Ease::Spring: {
            if (t >= 1) {
                return 1;
            }
            const float s = (std::sin(t * kPi * (0.2f + 2.5f * t * t * t)) * std::pow(1 - t, 2.2f) + t) *
                            (1 + 1.2f * (1 - t));
            return s;
        }
    }
    return t;
}

namespace detail {

enum class TweenKind { LocalPosition, Position, Scale, Alpha, Fill, Value };

// Everything one tween needs, kept alive by the lists in Tweens. Read, Begin and Apply use the
// target unchecked, so TargetGone must have returned false before they are called.
struct TweenState {
    TweenKind kind = TweenKind::LocalPosition;
    Ref<SceneObject> target;
    Ref<Component> component;  // the image of a fade or fill, the owner of a value tween
    std::function<void(float)> applyValue;
    // Floats use x.
    Vec3 from{};
    Vec3 to{};
    // Set when the start value was given by the caller; otherwise Begin reads it from the target.
    bool fixedStart = false;
    float duration = 0;
    float delay = 0;
    Ease ease = Ease::OutQuad;
    int loops = 1;
    LoopType loopType = LoopType::Restart;
    bool unscaled = false;
    bool started = false;
    bool killed = false;
    double waited = 0;
    double elapsed = 0;  // since the end of the delay
    std::shared_ptr<Life> completeOwner;
    std::function<void()> onComplete;

    bool TargetGone() const {
        SceneObject* o = target.get();
        if (!o || o->destroyed()) {
            return true;
        }
        // An image or owner can be destroyed on its own while its object lives on, so these kinds
        // check both.
        if (kind == TweenKind::Alpha || kind == TweenKind::Fill || kind == TweenKind::Value) {
            Component* c = component.get();
            return !c || c->destroyed();
        }
        return false;
    }
    Vec3 Read() const {
        SceneObject& o = *target.get();
        switch (kind) {
            case TweenKind::LocalPosition:
                return o.transform().localPosition();
            case TweenKind::Position:
                return o.transform().position();
            case TweenKind::Scale:
                return o.transform().localScale();
            case TweenKind::Alpha:
                return {static_cast<Image*>(component.get())->color.a, 0, 0};
            case TweenKind::Fill:
                return {static_cast<Image*>(component.get())->fillAmount, 0, 0};
            case TweenKind::Value:
                return from;
        }
        return from;
    }
    // Runs when the delay is over, not at creation, so a delayed tween sets off from wherever its
    // target is by then.
    void Begin() {
        started = true;
        if (!fixedStart) {
            from = Read();
        }
    }
    void Apply(float k) {
        SceneObject& o = *target.get();
        const Vec3 v = Lerp(from, to, k);
        switch (kind) {
            case TweenKind::LocalPosition:
                o.transform().SetLocalPosition(v);
                break;
            case TweenKind::Position:
                o.transform().SetPosition(v);
                break;
            case TweenKind::Scale:
                o.transform().SetLocalScale(v);
                break;
            case TweenKind::Alpha:
                static_cast<Image*>(component.get())->color.a = v.x;
                break;
            case TweenKind::Fill:
                // Easings that overshoot would push the fill outside 0 to 1; the other kinds take
                // the overshoot as it comes.
                static_cast<Image*>(component.get())->fillAmount = Clamp01(v.x);
                break;
            case TweenKind::Value:
                applyValue(v.x);
                break;
        }
    }
    // The share of the way at the end of the last cycle: a yo-yo with an even count ends at the start.
    float EndShare() const { return loopType == LoopType::Yoyo && loops > 0 && loops % 2 == 0 ? 0.0f : 1.0f; }
    // The callback is moved out before the call, so it runs at most once and stays alive even if
    // it sets a new one on this tween. Nothing runs once the owner is no longer callable.
    void Complete() {
        if (completeOwner && completeOwner->callable() && onComplete) {
            auto action = std::move(onComplete);
            onComplete = nullptr;
            action();
        }
    }
    // Advances by `dt`; false once the tween has ended.
    bool Advance(double dt) {
        if (!started) {
            waited += dt;
            if (waited < delay) {
                return true;
            }
            // Only the time beyond the delay counts as progress: with a delay of 0.5 and 0.52
            // waited, the tween starts 0.02 in, so frame length does not shift its timing.
            dt = waited - delay;
            Begin();
        }
        elapsed += dt;
        // A zero duration ends on the first step after the delay, even with endless loops, and
        // must be caught before the division below.
        if (duration <= 0) {
            Apply(Evaluate(ease, EndShare()));
            return false;
        }
        const double cycles = elapsed / duration;
        // With loops at -1 this test never passes, so the tween runs until it is killed or its
        // target goes.
        if (loops > 0 && cycles >= loops) {
            Apply(Evaluate(ease, EndShare()));
            return false;
        }
        const auto cycle = static_cast<long long>(cycles);
        // The fraction is the place within the cycle, and odd yo-yo cycles run backwards. With a
        // duration of 2, an elapsed 3.5 is 1.75 cycles: cycle 1 at 0.75, turned into 0.25. An
        // elapsed 5 is cycle 2 at 0.5, going forwards.
        float t = static_cast<float>(cycles - static_cast<double>(cycle));
        if (loopType == LoopType::Yoyo && cycle % 2 == 1) {
            t = 1 - t;
        }
        Apply(Evaluate(ease, t));
        return true;
    }
};

}  // namespace detail

namespace {

std::shared_ptr<detail::TweenState> NewState(detail::TweenKind kind, SceneObject& target, Vec3 to,
                                             float duration) {
    auto s = std::make_shared<detail::TweenState>();
    s->kind = kind;
    s->target = &target;
    s->to = to;
    // A negative duration becomes zero, which Advance treats as a jump to the end.
    s->duration = std::max(0.0f, duration);
    return s;
}

}  // namespace

Tween Tween::SetEase(Ease ease) const {
    if (auto s = state_.lock()) {
        s->ease = ease;
    }
    return *this;
}

Tween Tween::SetDelay(float seconds) const {
    if (auto s = state_.lock()) {
        s->delay = std::max(0.0f, seconds);
    }
    return *this;
}

Tween Tween::SetLoops(int loops, LoopType type) const {
    PEBBLE_ASSERT(loops == -1 || loops >= 1, "loops is -1 (endless) or at least 1");
    if (auto s = state_.lock()) {
        s->loops = loops;
        s->loopType = type;
    }
    return *this;
}

Tween Tween::SetUnscaled(bool unscaled) const {
    if (auto s = state_.lock()) {
        s->unscaled = unscaled;
    }
    return *this;
}

Tween Tween::From(Vec3 value) const {
    if (auto s = state_.lock()) {
        s->from = value;
        s->fixedStart = true;
        // Shows the start value at once, so the target does not sit at its old value through a
        // delay. For a value tween this calls the caller's function straight away.
        if (!s->TargetGone()) {
            s->Apply(0);
        }
    }
    return *this;
}

Tween Tween::From(float value) const {
    return From(Vec3{value, 0, 0});
}

Tween Tween::OnComplete(Component* owner, std::function<void()> action) const {
    PEBBLE_ASSERT(owner, "a tween's callback needs an owner");
    if (auto s = state_.lock()) {
        s->completeOwner = owner->life();
        s->onComplete = std::move(action);
    }
    return *this;
}

bool Tween::active() const {
    auto s = state_.lock();
    return s && !s->killed && !s->TargetGone();
}

// Stops the tween where it is or, with `complete`, puts it at the end value of its last cycle and
// runs the callback. The flag is set first, so a callback that kills the same tween again returns
// at once.
void Tween::Kill(bool complete) const {
    auto s = state_.lock();
    if (!s || s->killed) {
        return;
    }
    s->killed = true;
    if (complete && !s->TargetGone()) {
        // A tween still in its delay has not read its start value, which Apply needs when an even
        // yo-yo ends back at the start.
        if (!s->started) {
            s->Begin();
        }
        s->Apply(Evaluate(s->ease, s->EndShare()));
        s->Complete();
    }
}

Tweens& Tweens::Of(World& world) {
    return world.tweens();
}

Tweens::Tweens(World& world) : world_(world) {}

Tweens::~Tweens() = default;

// Update is walking tweens_ while updating_ is set, so a tween started by a callback goes to
// added_ and takes its first step in the next Update.
Tween Tweens::Add(std::shared_ptr<detail::TweenState> state) {
    Tween handle(state);
    (updating_ ? added_ : tweens_).push_back(std::move(state));
    return handle;
}

Tween Tweens::MoveLocal(SceneObject& target, Vec3 to, float duration) {
    return Add(NewState(detail::TweenKind::LocalPosition, target, to, duration));
}

Tween Tweens::Move(SceneObject& target, Vec3 to, float duration) {
    return Add(NewState(detail::TweenKind::Position, target, to, duration));
}

Tween Tweens::Scale(SceneObject& target, Vec3 to, float duration) {
    return Add(NewState(detail::TweenKind::Scale, target, to, duration));
}

Tween Tweens::Fade(Image& image, float alpha, float duration) {
    auto s = NewState(detail::TweenKind::Alpha, image.object(), {alpha, 0, 0}, duration);
    s->component = &image;
    return Add(std::move(s));
}

Tween Tweens::Fill(Image& image, float amount, float duration) {
    auto s = NewState(detail::TweenKind::Fill, image.object(), {amount, 0, 0}, duration);
    s->component = &image;
    return Add(std::move(s));
}

Tween Tweens::Value(Component& owner, float from, float to, float duration,
                    std::function<void(float)> apply) {
    // The owner's object is the target, so Kill and IsTweening by object find value tweens too.
    auto s = NewState(detail::TweenKind::Value, owner.object(), {to, 0, 0}, duration);
    s->component = &owner;
    s->from = {from, 0, 0};
    s->fixedStart = true;
    s->applyValue = std::move(apply);
    return Add(std::move(s));
}

int Tweens::Kill(const SceneObject& target, bool complete) {
    int n = 0;
    for (auto* list : {&tweens_, &added_}) {
        // Copied: a completion callback may start or kill tweens.
        std::vector<std::shared_ptr<detail::TweenState>> snapshot = *list;
        for (auto& s : snapshot) {
            // Checked for each entry at its turn, since the callback of an earlier one may have
            // killed it already; the count then leaves it out.
            if (!s->killed && s->target.get() == &target) {
                Tween(s).Kill(complete);
                ++n;
            }
        }
    }
    return n;
}

// Runs no callbacks and applies no end values, so the lists can be walked without a copy. The
// flagged states stay listed until the next Update drops them.
int Tweens::KillAll() {
    int n = 0;
    for (auto* list : {&tweens_, &added_}) {
        for (auto& s : *list) {
            if (!s->killed) {
                s->killed = true;
                ++n;
            }
        }
    }
    return n;
}

bool Tweens::IsTweening(const SceneObject& target) const {
    for (auto* list : {&tweens_, &added_}) {
        for (const auto& s : *list) {
            if (!s->killed && s->target.get() == &target && !s->TargetGone()) {
                return true;
            }
        }
    }
    return false;
}

int Tweens::activeCount() const {
    int n = 0;
    for (auto* list : {&tweens_, &added_}) {
        for (const auto& s : *list) {
            // A tween whose target is gone can stay listed until Update next reaches it, so it is
            // left out here.
            n += (!s->killed && !s->TargetGone()) ? 1 : 0;
        }
    }
    return n;
}

void Tweens::Update(float scaledDelta, float unscaledDelta) {
    PEBBLE_ASSERT(!updating_, "Tweens::Update is not re-entrant");
    updating_ = true;
    // By index: callbacks may add tweens (to added_) but never remove from tweens_ during the pass.
    for (std::size_t i = 0; i < tweens_.size(); ++i) {
        std::shared_ptr<detail::TweenState> s = tweens_[i];
        if (s->killed) {
            continue;
        }
        if (s->TargetGone()) {
            s->killed = true;
            continue;
        }
        // Must come after the TargetGone check, as it dereferences the target. A held tween gets
        // no time at all, so its delay stands still as well.
        if (world_.anyHeld() && world_.IsHeld(*s->target.get())) {
            continue;  // a held subtree's tweens wait where they are
        }
        const double dt = s->unscaled ? unscaledDelta : scaledDelta;
        if (!s->Advance(dt)) {
            // Flagged before the callback runs, so inside it the tween already reads as inactive
            // and killing its target's tweens does not complete it a second time.
            s->killed = true;
            s->Complete();
        }
    }
    updating_ = false;
    // Removal waits until the walk is over, which keeps the indexes valid while callbacks run. A
    // tween killed while still in added_ is moved across all the same, then skipped and dropped by
    // the next pass.
    std::erase_if(tweens_, [](const auto& s) { return s->killed; });
    for (auto& s : added_) {
        tweens_.push_back(std::move(s));
    }
    added_.clear();
}

}  // namespace engine
