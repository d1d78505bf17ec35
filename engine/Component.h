#pragma once
// Component: the base of every behaviour. The world calls its lifecycle hooks (see World::Step for
// the order inside a frame); it owns its delayed calls and routines, which die with it.

#include <functional>
#include <string>
#include <unordered_map>

#include "engine/Ref.h"
#include "engine/Routine.h"

namespace engine {

class SceneObject;
class Transform;
class World;
class Collider;
struct Collision;

class Component : public Trackable {
  public:
    Component() = default;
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

    SceneObject* object_ = nullptr;
    std::unordered_map<std::string, std::function<void()>> invokables_;
    bool enabled_ = true;
    bool created_ = false;
    bool activeEnabled_ = false;
    bool started_ = false;
    bool startQueued_ = false;
    bool dead_ = false;
};

}  // namespace engine
