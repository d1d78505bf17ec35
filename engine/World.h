#pragma once
// The world: every scene object, the game clock, the frame, delayed calls, routines and scenes.
// World::Step(dt) runs one frame; the order of its phases is written out there.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <queue>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Input.h"
#include "engine/Math.h"
#include "engine/Random.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"
#include "engine/Services.h"
#include "engine/Time.h"

namespace engine {

class World;
class Physics;
class Tweens;

// A template: a builder that fills in a fresh root object (its components, fields and children).
struct Template {
    std::string name;
    std::function<void(SceneObject& root)> build;
    explicit operator bool() const { return static_cast<bool>(build); }
};

enum class LoadSceneMode { Single, Additive };

struct SceneDef {
    std::string name;
    int buildIndex = -1;
    std::function<void(World&)> build;
};

class World {
  public:
    explicit World(std::uint32_t seed = 1);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    // One frame of `dt` seconds of real time (scaled by the time scale for the game clock).
    void Step(float dt);

    Time& time() { return time_; }
    const Time& time() const { return time_; }
    Random& random() { return random_; }
    // Pointer and touch state for this frame, fed by the viewer, the pilot or a test.
    Input& input() { return input_; }
    Physics& physics() { return *physics_; }
    // The run's services (engine/Services.h): provided by the run's set-up, reached by components.
    Services& services() const { return services_; }
    // The world's tweens; they advance in their own phase of the frame.
    Tweens& tweens() { return *tweens_; }

    // Objects. Created active at the root (or under `parent`).
    SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
    SceneObject* Instantiate(const Template& tmpl, Vec3 position = {}, Quat rotation = Quat::Identity(),
                             SceneObject* parent = nullptr);
    // Marks the object and its subtree; disables their components now, frees them at the end of the frame.
    void Destroy(SceneObject* object);
    void Destroy(Component* component);
    // Destroys `object` after `seconds` of scaled time.
    void Destroy(SceneObject* object, float seconds);
    // The root of `object` survives scene loads.
    void DontDestroyOnLoad(SceneObject* object);

    // Builds objects without running their hooks; they all get them, in creation order, when the
    // outermost scope ends. Scene loads and Instantiate use this so a template's fields are set
    // before its components are created.
    class BuildScope {
      public:
        explicit BuildScope(World& world);
        ~BuildScope();
        BuildScope(const BuildScope&) = delete;
        BuildScope& operator=(const BuildScope&) = delete;

      private:
        World& world_;
    };

    // Lookups over live objects. Find / FindWithTag see active objects only.
    SceneObject* Find(const std::string& name) const;
    SceneObject* FindIncludingInactive(const std::string& name) const;
    SceneObject* FindWithTag(const std::string& tag) const;
    std::vector<SceneObject*> FindAllWithTag(const std::string& tag) const;
    template <class T>
    T* FindObjectOfType(bool includeInactive = false) const {
        for (const Typed& c : OfType<T>()) {
            if (Visible(*c.component, includeInactive)) {
                return static_cast<T*>(c.as);
            }
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> FindObjectsOfType(bool includeInactive = false) const {
        const std::vector<Typed>& all = OfType<T>();
        std::vector<T*> out;
        out.reserve(all.size());
        for (const Typed& c : all) {
            if (Visible(*c.component, includeInactive)) {
                out.push_back(static_cast<T*>(c.as));
            }
        }
        return out;
    }
    std::vector<SceneObject*> Roots() const;
    std::size_t ObjectCount() const { return objects_.size(); }

    // Scenes.
    void RegisterScene(SceneDef scene);
    bool HasScene(const std::string& name) const;
    const std::vector<SceneDef>& scenes() const { return scenes_; }
    // Requests a load; it takes effect at the end of the frame. Unknown scenes are logged and ignored.
    void LoadScene(const std::string& name);
    void LoadScene(int buildIndex);
    // Loads at once: start-up and tests, outside a frame (asserted); inside one, LoadScene.
    bool LoadSceneNow(const std::string& name);
    const std::string& activeSceneName() const { return activeScene_; }
    int activeSceneIndex() const;
    // Raised after a scene's objects exist and were created.
    Event<const std::string&, LoadSceneMode> sceneLoaded;

    // Delivers `action` on the main thread during the next frame, unless `owner` is gone by then.
    // Safe to call from any thread.
    void Post(Ref<Component> owner, std::function<void()> action);
    // Posted with no owner: always delivered.
    void Post(std::function<void()> action);

    // Called first in every Step with the frame's real time; the frame runs the time it returns.
    // The run recorder rounds the frame time there and reads the frame's inputs.
    void SetFrameHook(std::function<float(float)> hook) { frameHook_ = std::move(hook); }
    // The clock's running state: what a replay must start from to reach the same frames, delayed
    // calls and physics steps as the run it replays.
    struct ClockState {
        double time = 0;
        double unscaledTime = 0;
        double accumulated = 0;  // scaled time not yet taken by a physics step
    };
    ClockState clock() const { return {time_.time, time_.unscaledTime, stepper_.accumulated()}; }
    void SetClock(const ClockState& state);

    // Called in the frame where the viewer draws (before end-of-frame routines resume).
    void SetDrawHook(std::function<void()> hook) { drawHook_ = std::move(hook); }
    // A platform service's timer (the ad network's, due notifications): runs every frame in the
    // service-timer phase, in the order added, until it returns false.
    void AddServiceTimer(std::function<bool()> timer) { serviceTimers_.push_back(std::move(timer)); }

    // Holds `root` and its subtree, in the manner of a pause: their components get no physics step,
    // no first-frame, frame or after-frame call, their bodies do not move, and their delayed calls,
    // routines, timed destroys and tweens do not advance, until the last Release of that root. The
    // time scale is left alone, and everything outside the subtree runs on.
    void Hold(SceneObject& root);
    void Release(SceneObject& root);
    bool IsHeld(const SceneObject& object) const;
    bool anyHeld() const { return heldRoots_ > 0; }

    // Used by Component; not for game code.
    void ScheduleCall(Component& owner, const std::string& method, float delay, float period);
    void CancelCalls(const Component& owner, const std::string* method);
    bool HasCall(const Component& owner, const std::string& method) const;
    RoutineHandle StartRoutine(Component& owner, Routine routine);
    void StopRoutine(const RoutineHandle& handle);
    void StopRoutines(const Component& owner);
    void OnComponentAttached(Component& component);
    void UpdateEnabled(Component& component);
    std::int64_t endOfFrameCount() const { return endOfFrameCount_; }

  private:
    friend class SceneObject;
    struct Call {
        double due;
        std::uint64_t seq;
        bool operator>(const Call& o) const { return due != o.due ? due > o.due : seq > o.seq; }
    };
    struct CallInfo {
        Component* owner;
        std::shared_ptr<Life> ownerLife;
        std::string method;
        float period;  // < 0: once
    };
    using Calls = std::unordered_map<std::uint64_t, CallInfo>;
    // Removes one delayed call and counts it off its owner.
    void EraseCall(Calls::iterator it);
    struct TimedDestroy {
        double due;
        Ref<SceneObject> target;
    };
    struct Posted {
        bool owned;
        Ref<Component> owner;
        std::function<void()> action;
    };

    // A component as one of the types it was looked up by.
    struct Typed {
        Component* component;
        void* as;
    };
    // The components that are a T, in attach order, whether or not they are active.
    template <class T>
    const std::vector<Typed>& OfType() const {
        auto [it, added] = byType_.try_emplace(std::type_index(typeid(T)));
        if (added) {
            it->second.cast = [](Component* c) -> void* { return ComponentAs<T>(c); };
            for (Component* c : components_) {
                if (auto* t = ComponentAs<T>(c)) {
                    it->second.items.push_back({c, t});
                }
            }
        }
        return it->second.items;
    }
    static bool Visible(const Component& c, bool includeInactive) {
        return !c.destroyed() && (includeInactive || c.object().activeInHierarchy());
    }
    SceneObject* NewObject(std::string name, SceneObject* parent);
    void RunCreation(SceneObject& object);
    void SetActiveEnabled(Component& c, bool value);
    void QueueFirstFrame(Component& c);
    void RunFirstFrames();
    template <class F>
    void ForEachLive(const std::vector<Component*>& list, F&& hook);
    void RunDueCalls();
    void RunTimedDestroys();
    void RunServiceTimers();
    bool Held(const Component& c) const { return heldRoots_ > 0 && IsHeld(c.object()); }
    void DrainPosted();
    void ResumeRoutines(WaitKind kind);
    bool Ready(const RoutineState& r, WaitKind phase) const;
    void Resume(RoutineState& r);
    void DestroyRoutine(RoutineState& r);
    void MarkDestroyed(SceneObject& object);
    friend class SceneObject;
    void Retagged(SceneObject& object, const std::string& oldTag);
    void FreeDestroyed();
    void ApplySceneLoad();
    void ClearAll();

    Time time_;
    mutable Services services_;
    FixedStepper stepper_;
    Random random_;
    Input input_;
    std::unique_ptr<Physics> physics_;
    std::unique_ptr<Tweens> tweens_;
    std::function<void()> drawHook_;
    std::function<float(float)> frameHook_;
    std::vector<std::function<bool()>> serviceTimers_;
    int heldRoots_ = 0;
    // Between the start of Step and its scene load: what may not run inside a frame asserts on it.
    bool inStep_ = false;

    std::vector<std::unique_ptr<SceneObject>> objects_;
    // Components in attach order; frame passes walk it up to the size it had when the pass began.
    std::vector<Component*> components_;
    // The same, only those whose class overrides the pass's hook: most components have one or none.
    std::vector<Component*> physicsStepList_, frameList_, afterFrameList_;
    // The lookups by type, kept up to date as components are attached and freed: the game and the
    // window ask for the same few types every frame, while shots are attached every few steps.
    struct TypeList {
        void* (*cast)(Component*) = nullptr;
        std::vector<Typed> items;
    };
    mutable std::unordered_map<std::type_index, TypeList> byType_;
    // Objects by tag, in creation order; "Untagged" ones are left out (that lookup walks them all).
    std::unordered_map<std::string, std::vector<SceneObject*>> byTag_;
    std::uint64_t nextSerial_ = 0;
    std::vector<Ref<Component>> firstFrameQueue_;
    bool anyDestroyed_ = false;
    int buildDepth_ = 0;
    std::vector<SceneObject*> built_;

    std::priority_queue<Call, std::vector<Call>, std::greater<>> callQueue_;
    Calls calls_;
    std::uint64_t nextCallSeq_ = 0;
    std::vector<TimedDestroy> timedDestroys_;

    std::vector<std::unique_ptr<RoutineState>> routines_;
    std::int64_t endOfFrameCount_ = 0;

    std::mutex postedMutex_;
    std::vector<Posted> posted_;

    std::vector<SceneDef> scenes_;
    std::string activeScene_;
    std::optional<std::string> pendingScene_;
};

}  // namespace engine
