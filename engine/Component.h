#pragma once
// Component: the base of every behaviour. The world calls its lifecycle hooks (see World::Step for
// the order inside a frame); it owns its delayed calls and routines, which die with it.

#include <cstddef>
#include <functional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include "engine/Ref.h"
#include "engine/Routine.h"

namespace engine {

class SceneObject;
class Transform;
class World;
class Collider;
struct Collision;

namespace detail {
// The object AddComponent is constructing a component for, so that the component's constructor
// already reaches its object and world (field initialisers read the run's settings).
SceneObject*& ObjectUnderConstruction();
}  // namespace detail

class Component : public Trackable {
  public:
    Component() : object_(detail::ObjectUnderConstruction()) {}
    ~Component() override = default;

    SceneObject& object() const;
    Transform& transform() const;
    World& world() const;

    bool enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    // True between OnEnable and OnDisable: the object is active in the hierarchy and the component enabled.
    bool isActiveAndEnabled() const { return activeEnabled_; }
    // Destroy() was asked for this component or its object; it gets no further calls.
    bool destroyed() const { return dead_; }

    // Lifecycle, in the game's words: at creation, when enabled / disabled, at the first frame,
    // each frame, each physics step, after each frame.
    virtual void OnCreate() {}
    virtual void OnEnable() {}
    virtual void OnDisable() {}
    virtual void OnFirstFrame() {}
    virtual void OnFrame() {}
    virtual void OnPhysicsStep() {}
    virtual void OnAfterFrame() {}

    // Physics callbacks, delivered to the components of both objects.
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnCollisionEnter2D(const Collision&) {}
    virtual void OnTriggerEnter2D(Collider&) {}
    virtual void OnTriggerExit2D(Collider&) {}

    // Delayed and repeated calls of a method registered by name, in scaled time.
    void Invoke(const std::string& method, float delaySeconds);
    void InvokeRepeating(const std::string& method, float firstDelay, float period);
    void CancelInvoke();
    void CancelInvoke(const std::string& method);
    bool IsInvoking(const std::string& method) const;
    // Calls a registered method now; false (and an error line) when no method has that name.
    bool CallByName(const std::string& method);

    RoutineHandle StartRoutine(Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopAllRoutines();

    template <class T>
    T* GetComponent() const;

  protected:
    // Makes `method` callable by name for Invoke and InvokeRepeating.
    void RegisterInvokable(const std::string& name, std::function<void()> method);
    template <class C>
    void RegisterInvokable(const std::string& name, void (C::*method)()) {
        C* self = static_cast<C*>(this);
        RegisterInvokable(name, [self, method] { (self->*method)(); });
    }

  private:
    friend class World;
    friend class SceneObject;
    template <class T>
    friend T* ComponentAs(Component* c);

    SceneObject* object_ = nullptr;
    // The concrete class's number (see ComponentAs), set when the component is attached.
    int classSlot_ = -1;
    // Which of the per-step and per-frame hooks the concrete class overrides (detail::HooksOf).
    unsigned char hooks_ = 0xff;
    std::unordered_map<std::string, std::function<void()>> invokables_;
    bool enabled_ = true;
    bool created_ = false;
    bool activeEnabled_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool dead_ = false;
    // Delayed calls and live routines this component owns, so that cancelling them when it goes
    // looks at the world's lists only when there is something of its own in them.
    int scheduledCalls_ = 0;
    int liveRoutines_ = 0;
};

namespace detail {
// The per-step and per-frame hooks a class overrides: the frame passes visit only those components.
enum : unsigned char { kPhysicsStepHook = 1, kFrameHook = 2, kAfterFrameHook = 4 };
template <class C>
constexpr unsigned char HooksOf() {
    using Plain = void (Component::*)();
    // &C::Hook names Component's own function unless a class on the way down overrides it; a hook
    // that cannot be named from here counts as overridden.
    unsigned char hooks = 0;
    if constexpr (!requires { &C::OnPhysicsStep; } || !std::is_same_v<decltype(&C::OnPhysicsStep), Plain>) {
        hooks |= kPhysicsStepHook;
    }
    if constexpr (!requires { &C::OnFrame; } || !std::is_same_v<decltype(&C::OnFrame), Plain>) {
        hooks |= kFrameHook;
    }
    if constexpr (!requires { &C::OnAfterFrame; } || !std::is_same_v<decltype(&C::OnAfterFrame), Plain>) {
        hooks |= kAfterFrameHook;
    }
    return hooks;
}

int NewComponentClassSlot();
// A number for each concrete component class, handed out the first time one is attached.
template <class C>
int ComponentClassSlot() {
    static const int slot = NewComponentClassSlot();
    return slot;
}
}  // namespace detail

// `c` as a T, or null: dynamic_cast's answer, asked once per concrete class and looked-up type (per
// thread) and remembered, as lookups by type run many times a frame over every component.
template <class T>
T* ComponentAs(Component* c) {
    if constexpr (std::is_same_v<T, Component>) {
        return c;
    } else {
        thread_local std::vector<signed char> known;  // by class slot: 0 not asked yet, 1 a T, -1 not
        PEBBLE_ASSERT(c->classSlot_ >= 0, "component was not attached through AddComponent");
        const auto slot = static_cast<std::size_t>(c->classSlot_);
        if (slot >= known.size()) {
            known.resize(slot + 1, 0);
        }
        signed char& k = known[slot];
        if (k == 0) {
            k = dynamic_cast<T*>(c) ? 1 : -1;
        }
        if (k < 0) {
            return nullptr;
        }
        if constexpr (requires(Component * p) { static_cast<T*>(p); }) {
            return static_cast<T*>(c);
        } else {
            return dynamic_cast<T*>(c);  // a type beside Component, or a virtual base
        }
    }
}

}  // namespace engine
