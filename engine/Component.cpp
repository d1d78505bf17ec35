/*
 * Ties a component to its object and, through it, to the world, which keeps the delayed calls and
 * routines. Delayed calls travel as method names, and CallByName turns a name back into the
 * function registered for it. Scheduling needs an attached object, since world() asserts on one.
 */
#include "engine/Component.h"

#include <atomic>

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

namespace engine {

SceneObject*& detail::ObjectUnderConstruction() {
    // One slot per thread, returned by reference so that it can be set before a construction and
    // read by Component's constructor.
    thread_local SceneObject* object = nullptr;
    return object;
}

int detail::NewComponentClassSlot() {
    static std::atomic<int> next{0};
    return next++;
}

SceneObject& Component::object() const {
    PEBBLE_ASSERT(object_, "component is not attached to an object");
    return *object_;
}

Transform& Component::transform() const {
    return object().transform();
}

World& Component::world() const {
    return object().world();
}

void Component::SetEnabled(bool enabled) {
    enabled_ = enabled;
    // Without an object there is no world to tell, so only the flag changes.
    if (object_) {
        world().UpdateEnabled(*this);
    }
}

void Component::RegisterInvokable(const std::string& name, std::function<void()> method) {
    invokables_[name] = std::move(method);
}

void Component::Invoke(const std::string& method, float delaySeconds) {
    world().ScheduleCall(*this, method, delaySeconds, -1.0f);
}

void Component::InvokeRepeating(const std::string& method, float firstDelay, float period) {
    // Invoke passes -1 to mean a single call, so a negative period such as -0.5 becomes 0 here and
    // still repeats.
    world().ScheduleCall(*this, method, firstDelay, period < 0 ? 0.0f : period);
}

void Component::CancelInvoke() {
    world().CancelCalls(*this, nullptr);
}

void Component::CancelInvoke(const std::string& method) {
    world().CancelCalls(*this, &method);
}

bool Component::IsInvoking(const std::string& method) const {
    return world().HasCall(*this, method);
}

bool Component::CallByName(const std::string& method) {
    auto it = invokables_.find(method);
    // Invoke does not check names, so a misspelt one shows up only here.
    if (it == invokables_.end()) {
        Log::Error("no method named \"" + method + "\" on object \"" + object().name() + "\"");
        return false;
    }
    it->second();
    return true;
}

RoutineHandle Component::StartRoutine(Routine routine) {
    return world().StartRoutine(*this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& handle) {
    world().StopRoutine(handle);
}

void Component::StopAllRoutines() {
    world().StopRoutines(*this);
}

}  // namespace engine
