#include "engine/World.h"

#include <algorithm>
#include <string_view>

#include "engine/Assert.h"
#include "engine/Log.h"
#include "engine/Physics.h"
#include "engine/Tween.h"

namespace engine {
namespace {

// Float frame times add up with rounding error; a delayed call due within this is due now.
constexpr double kTimeEpsilon = 1e-6;
constexpr std::string_view kUntagged = "Untagged";

// What the lookups by name and tag may return.
bool FindVisible(const SceneObject& o) {
    return !o.destroyed() && o.activeInHierarchy();
}

}  // namespace

World::World(std::uint32_t seed)
    : random_(seed), physics_(std::make_unique<Physics>(*this)), tweens_(std::make_unique<Tweens>(*this)) {}

World::~World() {
    ClearAll();
}

void World::ClearAll() {
    tweens_.reset();
    serviceTimers_.clear();
    // Routine frames may hold handles to objects: end them before the objects go.
    for (auto& r : routines_) {
        if (r->handle) {
            r->status->finished = true;
            r->status->state = nullptr;
            r->handle.destroy();
            r->handle = {};
        }
    }
    routines_.clear();
    calls_.clear();
    callQueue_ = {};
    components_.clear();
    physicsStepList_.clear();
    frameList_.clear();
    afterFrameList_.clear();
    byType_.clear();
    byTag_.clear();
    firstFrameQueue_.clear();
    objects_.clear();
    physics_.reset();
}

// One frame. The order is the contract the game's components are written against; each phase
// says why it sits where it does. Components of a held subtree (Hold) sit out every phase that
// calls them or advances their timers.
void World::SetClock(const ClockState& state) {
    time_.time = state.time;
    time_.unscaledTime = state.unscaledTime;
    stepper_.Set(state.accumulated);
}

void World::Step(float dt) {
    PEBBLE_ASSERT(!inStep_, "World::Step called from inside a frame");
    inStep_ = true;
    if (frameHook_) {
        dt = frameHook_(dt);
    }
    // 1. The clock: frame time scaled by the time scale; the unscaled clock runs on regardless.
    time_.frameCount++;
    time_.unscaledDeltaTime = dt;
    time_.unscaledTime += dt;
    const float scaled = dt * time_.timeScale;
    time_.deltaTime = scaled;
    time_.time += scaled;

    // 2. First frames: the frame order pins when they run, not a place. A component enabled since
    //    the last frame gets its first-frame call before anything else of its own, so the queue
    //    runs here, again before each physics step and again before the per-frame pass.
    RunFirstFrames();

    // 3. Physics steps, as many as the accumulated scaled time holds; none while the time scale is 0.
    //    Each: the components' step, the bodies' motion and contacts (their callbacks inside), then
    //    the routines waiting on the step.
    const int steps = stepper_.StepsFor(scaled, time_.fixedDeltaTime);
    for (int i = 0; i < steps; ++i) {
        time_.inPhysicsStep = true;
        time_.deltaTime = time_.fixedDeltaTime;
        RunFirstFrames();
        ForEachLive(physicsStepList_, [](Component& c) { c.OnPhysicsStep(); });
        physics_->Simulate(time_.fixedDeltaTime);
        time_.physicsStepCount++;
        ResumeRoutines(WaitKind::PhysicsStep);
        time_.inPhysicsStep = false;
    }
    time_.deltaTime = scaled;

    // 4. Each frame, after physics so components see this frame's contacts.
    RunFirstFrames();
    ForEachLive(frameList_, [](Component& c) { c.OnFrame(); });

    // 5. Timers, after the frame calls that start most of them:
    //    a. work posted from other threads (request completions, platform events), first, so a
    //       routine waiting on a request resumes in this frame's routine phase;
    DrainPosted();
    //    b. delayed calls, then timed destroys, in scaled time;
    RunDueCalls();
    RunTimedDestroys();
    //    c. the timers of platform services (the ad network, due notifications), after the game's
    //       own calls, so what they raise reaches routines and tweens this frame;
    RunServiceTimers();
    //    d. tweens, after everything above that may start or kill one;
    tweens_->Update(time_.deltaTime, time_.unscaledDeltaTime);
    //    e. routines waiting on time, a request, another routine or the next frame.
    ResumeRoutines(WaitKind::NextFrame);

    // 6. After each frame: followers (cameras, bars) read where everything ended up.
    ForEachLive(afterFrameList_, [](Component& c) { c.OnAfterFrame(); });

    // 7. The viewer draws what the frame left, then end-of-frame routines run.
    if (drawHook_) {
        drawHook_();
    }
    endOfFrameCount_++;
    ResumeRoutines(WaitKind::EndOfFrame);

    // 8. Free what was destroyed during the frame; a scene load goes last because it destroys
    //    everything else.
    FreeDestroyed();
    inStep_ = false;
    ApplySceneLoad();
}

void World::RunServiceTimers() {
    // Taken out while they run, so a timer may add timers (they wait for the next frame).
    std::vector<std::function<bool()>> running;
    running.swap(serviceTimers_);
    std::vector<std::function<bool()>> kept;
    for (auto& timer : running) {
        if (timer()) {
            kept.push_back(std::move(timer));
        }
    }
    for (auto& added : serviceTimers_) {
        kept.push_back(std::move(added));
    }
    serviceTimers_.swap(kept);
}

// ---- held subtrees ----

void World::Hold(SceneObject& root) {
    if (root.holdCount_++ > 0) {
        return;
    }
    ++heldRoots_;
    root.heldSince_ = time_.time;
    root.heldSinceUnscaled_ = time_.unscaledTime;
}

bool World::IsHeld(const SceneObject& object) const {
    if (heldRoots_ == 0) {
        return false;
    }
    for (const SceneObject* o = &object; o; o = o->parent_) {
        if (o->holdCount_ > 0) {
            return true;
        }
    }
    return false;
}

void World::Release(SceneObject& root) {
    PEBBLE_ASSERT(root.holdCount_ > 0, "releasing a subtree that is not held");
    if (--root.holdCount_ > 0) {
        return;
    }
    --heldRoots_;
    // The subtree's timers did not advance while it was held: push them on by the time it sat out.
    const double scaled = time_.time - root.heldSince_;
    const double unscaled = time_.unscaledTime - root.heldSinceUnscaled_;
    auto inside = [&root](const SceneObject* o) {
        for (; o; o = o->parent_) {
            if (o == &root) {
                return true;
            }
        }
        return false;
    };
    std::vector<Call> queued;
    while (!callQueue_.empty()) {
        Call call = callQueue_.top();
        callQueue_.pop();
        auto it = calls_.find(call.seq);
        if (it != calls_.end() && inside(&it->second.owner->object())) {
            call.due += scaled;
        }
        queued.push_back(call);
    }
    for (const Call& call : queued) {
        callQueue_.push(call);
    }
    for (auto& r : routines_) {
        if (!r->handle || !inside(&r->owner->object())) {
            continue;
        }
        if (r->wait == WaitKind::Seconds) {
            r->until += scaled;
        } else if (r->wait == WaitKind::RealSeconds) {
            r->until += unscaled;
        }
    }
    for (TimedDestroy& t : timedDestroys_) {
        if (SceneObject* o = t.target.get(); o && inside(o)) {
            t.due += scaled;
        }
    }
}

template <class F>
void World::ForEachLive(const std::vector<Component*>& list, F&& hook) {
    // Components added during the pass wait for the next one.
    const std::size_t n = list.size();
    for (std::size_t i = 0; i < n; ++i) {
        Component* c = list[i];
        if (c->activeEnabled_ && c->started_ && !Held(*c)) {
            hook(*c);
        }
    }
}

void World::RunFirstFrames() {
    // A held component keeps its place in the queue until its subtree is released.
    std::vector<Ref<Component>> waiting;
    while (!firstFrameQueue_.empty()) {
        std::vector<Ref<Component>> batch;
        batch.swap(firstFrameQueue_);
        for (const Ref<Component>& ref : batch) {
            Component* c = ref.get();
            if (!c) {
                continue;
            }
            if (Held(*c)) {
                waiting.push_back(ref);
                continue;
            }
            c->startQueued_ = false;
            if (c->activeEnabled_ && !c->started_) {
                c->started_ = true;
                c->OnFirstFrame();
            }
        }
    }
    firstFrameQueue_ = std::move(waiting);
}

void World::QueueFirstFrame(Component& c) {
    if (!c.started_ && !c.startQueued_) {
        c.startQueued_ = true;
        firstFrameQueue_.emplace_back(&c);
    }
}

// ---- objects ----

SceneObject* World::NewObject(std::string name, SceneObject* parent) {
    auto owned = std::make_unique<SceneObject>(*this, std::move(name));
    SceneObject* o = owned.get();
    o->serial_ = ++nextSerial_;
    objects_.push_back(std::move(owned));
    o->building_ = buildDepth_ > 0;
    if (o->building_) {
        built_.push_back(o);
    }
    if (parent) {
        o->parent_ = parent;
        parent->children_.push_back(o);
    }
    // A new object has no components yet, so this only sets the flag.
    o->RefreshActive();
    return o;
}

SceneObject* World::CreateObject(std::string name, SceneObject* parent) {
    return NewObject(std::move(name), parent);
}

SceneObject* World::Instantiate(const Template& tmpl, Vec3 position, Quat rotation, SceneObject* parent) {
    PEBBLE_ASSERT(tmpl.build, "instantiating an empty template");
    BuildScope scope(*this);
    SceneObject* root = NewObject(tmpl.name, parent);
    tmpl.build(*root);
    root->transform().SetPosition(position);
    root->transform().SetRotation(rotation);
    return root;
}

World::BuildScope::BuildScope(World& world) : world_(world) {
    world_.buildDepth_++;
}

World::BuildScope::~BuildScope() {
    if (--world_.buildDepth_ > 0) {
        return;
    }
    std::vector<SceneObject*> built;
    built.swap(world_.built_);
    for (SceneObject* o : built) {
        o->building_ = false;
    }
    // Hooks of one object may destroy or re-parent another: check liveness as we go.
    std::vector<Ref<SceneObject>> refs(built.begin(), built.end());
    for (const Ref<SceneObject>& ref : refs) {
        if (SceneObject* o = ref.get(); o && !o->destroyed_) {
            world_.RunCreation(*o);
        }
    }
}

void World::RunCreation(SceneObject& o) {
    if (!o.activeInHierarchy_) {
        return;
    }
    std::vector<Component*> snapshot;
    for (auto& c : o.components_) {
        snapshot.push_back(c.get());
    }
    for (Component* c : snapshot) {
        if (c->dead_ || !o.activeInHierarchy_) {
            continue;
        }
        if (!c->created_) {
            c->created_ = true;
            c->OnCreate();
        }
        UpdateEnabled(*c);
    }
}

void World::OnComponentAttached(Component& c) {
    components_.push_back(&c);
    if (c.hooks_ & detail::kPhysicsStepHook) {
        physicsStepList_.push_back(&c);
    }
    if (c.hooks_ & detail::kFrameHook) {
        frameList_.push_back(&c);
    }
    if (c.hooks_ & detail::kAfterFrameHook) {
        afterFrameList_.push_back(&c);
    }
    if (ComponentAs<Rigidbody>(&c)) {
        physics_->BodiesMayHaveChanged();
    }
    for (auto& [type, list] : byType_) {
        if (void* as = list.cast(&c)) {
            list.items.push_back({&c, as});
        }
    }
    SceneObject& o = c.object();
    if (o.building_ || !o.activeInHierarchy_) {
        return;
    }
    c.created_ = true;
    c.OnCreate();
    UpdateEnabled(c);
}

void World::UpdateEnabled(Component& c) {
    const SceneObject& o = c.object();
    const bool want = !c.dead_ && c.enabled_ && c.created_ && o.activeInHierarchy_ && !o.building_;
    if (want != c.activeEnabled_) {
        SetActiveEnabled(c, want);
    }
}

void World::SetActiveEnabled(Component& c, bool value) {
    c.activeEnabled_ = value;
    if (value) {
        QueueFirstFrame(c);
        c.OnEnable();
    } else {
        c.OnDisable();
    }
}

void World::Destroy(SceneObject* object) {
    if (!object || object->destroyed_) {
        return;
    }
    MarkDestroyed(*object);
}

void World::MarkDestroyed(SceneObject& o) {
    // Disabled hooks run first, while the object is still whole, as for a scene unload. By index:
    // a hook may add components to the object, and those are disabled here too.
    for (std::size_t i = 0; i < o.components_.size(); ++i) {
        Component& c = *o.components_[i];
        if (c.activeEnabled_) {
            SetActiveEnabled(c, false);
        }
    }
    o.destroyed_ = true;
    o.activeInHierarchy_ = false;
    anyDestroyed_ = true;
    for (auto& c : o.components_) {
        c->dead_ = true;
        c->life()->destroyed = true;
        CancelCalls(*c, nullptr);
        StopRoutines(*c);
    }
    std::vector<SceneObject*> kids = o.children_;
    for (SceneObject* child : kids) {
        if (!child->destroyed_) {
            MarkDestroyed(*child);
        }
    }
}

void World::Destroy(Component* component) {
    if (!component || component->dead_) {
        return;
    }
    if (component->activeEnabled_) {
        SetActiveEnabled(*component, false);
    }
    component->dead_ = true;
    component->life()->destroyed = true;
    component->object().hasDeadComponents_ = true;
    anyDestroyed_ = true;
    if (ComponentAs<Rigidbody>(component)) {
        physics_->BodiesMayHaveChanged();
    }
    CancelCalls(*component, nullptr);
    StopRoutines(*component);
}

void World::Destroy(SceneObject* object, float seconds) {
    if (!object) {
        return;
    }
    if (seconds <= 0) {
        Destroy(object);
        return;
    }
    timedDestroys_.push_back({time_.time + seconds, Ref<SceneObject>(object)});
}

void World::RunTimedDestroys() {
    // Collect first: the disabled hooks of what is destroyed here may schedule further destroys.
    std::vector<Ref<SceneObject>> due;
    std::erase_if(timedDestroys_, [&](const TimedDestroy& t) {
        SceneObject* o = t.target.get();
        if (!o || o->destroyed_) {
            return true;
        }
        if (IsHeld(*o)) {
            return false;
        }
        if (time_.time + kTimeEpsilon >= t.due) {
            due.push_back(t.target);
            return true;
        }
        return false;
    });
    for (const Ref<SceneObject>& ref : due) {
        Destroy(ref.get());
    }
}

void World::DontDestroyOnLoad(SceneObject* object) {
    if (!object) {
        return;
    }
    SceneObject* root = object;
    while (root->parent_) {
        root = root->parent_;
    }
    root->persistent_ = true;
}

void World::FreeDestroyed() {
    if (!anyDestroyed_) {
        return;
    }
    // An object created under, or moved under, an object after it was marked would keep a dangling
    // parent: it goes with its parent (marking takes its whole subtree). By index, as marking may run
    // hooks that create objects.
    for (std::size_t i = 0; i < objects_.size(); ++i) {
        SceneObject& o = *objects_[i];
        if (!o.destroyed_ && o.parent_ && o.parent_->destroyed_) {
            MarkDestroyed(o);
        }
    }
    anyDestroyed_ = false;
    if (std::erase_if(components_, [](Component* c) {
            // Its calls were cancelled and its routines stopped when it was marked.
            PEBBLE_ASSERT(!c->dead_ || (c->scheduledCalls_ == 0 && c->liveRoutines_ == 0),
                          "a freed component still owns delayed calls or routines");
            return c->dead_;
        }) > 0) {
        for (auto* list : {&physicsStepList_, &frameList_, &afterFrameList_}) {
            std::erase_if(*list, [](Component* c) { return c->dead_; });
        }
        for (auto& [type, list] : byType_) {
            std::erase_if(list.items, [](const Typed& t) { return t.component->dead_; });
        }
    }
    for (auto& o : objects_) {
        if (o->destroyed_) {
            if (o->parent_ && !o->parent_->destroyed_) {
                std::erase(o->parent_->children_, o.get());
            }
        } else if (o->hasDeadComponents_) {
            // Only objects that lost a component on their own hold dead ones: marking takes the object.
            std::erase_if(o->components_, [](const std::unique_ptr<Component>& c) { return c->dead_; });
            o->hasDeadComponents_ = false;
        }
    }
    std::erase_if(objects_, [this](const std::unique_ptr<SceneObject>& o) {
        if (o->destroyed_ && o->holdCount_ > 0) {
            --heldRoots_;  // held to the end: nothing is left to release
        }
        if (o->destroyed_ && o->tag_ != kUntagged) {
            std::erase(byTag_[o->tag_], o.get());
        }
        return o->destroyed_;
    });
}

// ---- lookups ----

SceneObject* World::Find(const std::string& name) const {
    for (const auto& o : objects_) {
        if (!o->destroyed_ && o->activeInHierarchy_ && o->name_ == name) {
            return o.get();
        }
    }
    return nullptr;
}

SceneObject* World::FindIncludingInactive(const std::string& name) const {
    for (const auto& o : objects_) {
        if (!o->destroyed_ && o->name_ == name) {
            return o.get();
        }
    }
    return nullptr;
}

void World::Retagged(SceneObject& object, const std::string& oldTag) {
    if (oldTag != kUntagged) {
        std::erase(byTag_[oldTag], &object);
    }
    if (object.tag_ != kUntagged) {
        std::vector<SceneObject*>& list = byTag_[object.tag_];
        auto at =
            std::upper_bound(list.begin(), list.end(), object.serial_,
                             [](std::uint64_t serial, const SceneObject* o) { return serial < o->serial_; });
        list.insert(at, &object);
    }
}

SceneObject* World::FindWithTag(const std::string& tag) const {
    if (tag != kUntagged) {
        auto it = byTag_.find(tag);
        if (it != byTag_.end()) {
            for (SceneObject* o : it->second) {
                if (FindVisible(*o)) {
                    return o;
                }
            }
        }
        return nullptr;
    }
    for (const auto& o : objects_) {
        if (FindVisible(*o) && o->tag_ == tag) {
            return o.get();
        }
    }
    return nullptr;
}

std::vector<SceneObject*> World::FindAllWithTag(const std::string& tag) const {
    std::vector<SceneObject*> out;
    if (tag != kUntagged) {
        auto it = byTag_.find(tag);
        if (it != byTag_.end()) {
            for (SceneObject* o : it->second) {
                if (FindVisible(*o)) {
                    out.push_back(o);
                }
            }
        }
        return out;
    }
    for (const auto& o : objects_) {
        if (FindVisible(*o) && o->tag_ == tag) {
            out.push_back(o.get());
        }
    }
    return out;
}

std::vector<SceneObject*> World::Roots() const {
    std::vector<SceneObject*> out;
    for (const auto& o : objects_) {
        if (!o->parent_ && !o->destroyed_) {
            out.push_back(o.get());
        }
    }
    return out;
}

// ---- delayed calls ----

void World::ScheduleCall(Component& owner, const std::string& method, float delay, float period) {
    if (!owner.invokables_.contains(method)) {
        Log::Error("cannot call \"" + method + "\" by name: object \"" + owner.object().name() +
                   "\" has no such method");
        return;
    }
    if (owner.dead_) {
        return;
    }
    const std::uint64_t seq = ++nextCallSeq_;
    calls_.emplace(seq, CallInfo{&owner, owner.life(), method, period});
    ++owner.scheduledCalls_;
    callQueue_.push({time_.time + std::max(0.0f, delay), seq});
}

void World::EraseCall(Calls::iterator it) {
    // A freed owner has nothing left to count.
    if (it->second.ownerLife->alive) {
        --it->second.owner->scheduledCalls_;
    }
    calls_.erase(it);
}

void World::CancelCalls(const Component& owner, const std::string* method) {
    for (auto it = calls_.begin(); it != calls_.end() && owner.scheduledCalls_ > 0;) {
        auto next = std::next(it);
        if (it->second.owner == &owner && (!method || it->second.method == *method)) {
            EraseCall(it);
        }
        it = next;
    }
}

bool World::HasCall(const Component& owner, const std::string& method) const {
    if (owner.scheduledCalls_ == 0) {
        return false;
    }
    return std::ranges::any_of(calls_, [&](const auto& entry) {
        return entry.second.owner == &owner && entry.second.method == method;
    });
}

void World::RunDueCalls() {
    // Take what is due now before calling anything: calls scheduled by these wait for a later frame.
    std::vector<Call> due;
    while (!callQueue_.empty() && callQueue_.top().due <= time_.time + kTimeEpsilon) {
        due.push_back(callQueue_.top());
        callQueue_.pop();
    }
    std::vector<Call> held;
    for (const Call& call : due) {
        auto it = calls_.find(call.seq);
        if (it == calls_.end()) {
            continue;  // cancelled
        }
        CallInfo info = it->second;
        if (!info.ownerLife->alive || info.owner->dead_) {
            EraseCall(it);
            continue;
        }
        if (Held(*info.owner)) {
            held.push_back(call);  // back in the queue after this pass; Release moves it on
            continue;
        }
        if (info.period < 0) {
            EraseCall(it);
        } else {
            callQueue_.push({call.due + info.period, call.seq});
        }
        auto fn = info.owner->invokables_.find(info.method);
        if (fn != info.owner->invokables_.end()) {
            auto action = fn->second;  // the call may re-register its own name
            action();
        }
    }
    for (const Call& call : held) {
        callQueue_.push(call);
    }
}

// ---- posted work ----

void World::Post(Ref<Component> owner, std::function<void()> action) {
    std::lock_guard lock(postedMutex_);
    posted_.push_back({true, std::move(owner), std::move(action)});
}

void World::Post(std::function<void()> action) {
    std::lock_guard lock(postedMutex_);
    posted_.push_back({false, {}, std::move(action)});
}

void World::DrainPosted() {
    std::vector<Posted> batch;
    {
        std::lock_guard lock(postedMutex_);
        batch.swap(posted_);
    }
    for (Posted& p : batch) {
        if (p.owned && (!p.owner || p.owner->destroyed())) {
            continue;
        }
        p.action();
    }
}

// ---- routines ----

RoutineHandle World::StartRoutine(Component& owner, Routine routine) {
    if (owner.dead_ || !owner.object().activeInHierarchy_) {
        Log::Warning("routine not started: object \"" + owner.object().name() +
                     "\" is inactive or destroyed");
        return {};
    }
    auto state = std::make_unique<RoutineState>();
    state->handle = routine.Release();
    PEBBLE_ASSERT(state->handle, "starting an empty routine");
    state->owner = &owner;
    state->world = this;
    state->status = std::make_shared<RoutineHandle::Status>();
    state->status->state = state.get();
    state->handle.promise().state = state.get();
    RoutineState& r = *state;
    RoutineHandle handle(r.status);
    routines_.push_back(std::move(state));
    ++owner.liveRoutines_;
    // Like a plain call, a routine runs at once up to its first wait.
    Resume(r);
    return handle;
}

void World::Resume(RoutineState& r) {
    r.wait = WaitKind::None;
    r.completion.reset();
    r.awaited.reset();
    r.running = true;
    r.handle.resume();
    r.running = false;
    if (r.stopped || r.handle.done()) {
        DestroyRoutine(r);
    }
}

void World::DestroyRoutine(RoutineState& r) {
    if (!r.handle) {
        return;
    }
    if (r.running) {
        // Stopped from inside itself: its frame goes when it next suspends.
        r.stopped = true;
        return;
    }
    r.status->finished = true;
    r.status->state = nullptr;
    r.handle.destroy();
    r.handle = {};
    --r.owner->liveRoutines_;
}

void World::StopRoutine(const RoutineHandle& handle) {
    if (handle.valid() && handle.status()->state) {
        DestroyRoutine(*handle.status()->state);
    }
}

void World::StopRoutines(const Component& owner) {
    // A routine stopped from inside itself stays counted until it next suspends, so the walk may
    // go on past it; every other one ends here.
    for (std::size_t i = 0; i < routines_.size() && owner.liveRoutines_ > 0; ++i) {
        RoutineState& r = *routines_[i];
        if (r.handle && r.owner == &owner) {
            DestroyRoutine(r);
        }
    }
}

bool World::Ready(const RoutineState& r, WaitKind phase) const {
    switch (r.wait) {
        case WaitKind::PhysicsStep:
            return phase == WaitKind::PhysicsStep && time_.physicsStepCount > r.mark;
        case WaitKind::EndOfFrame:
            return phase == WaitKind::EndOfFrame && endOfFrameCount_ > r.mark;
        default:
            break;
    }
    if (phase != WaitKind::NextFrame) {
        return false;
    }
    switch (r.wait) {
        case WaitKind::Seconds:
            return time_.frameCount > r.mark && time_.time + kTimeEpsilon >= r.until;
        case WaitKind::RealSeconds:
            return time_.frameCount > r.mark && time_.unscaledTime + kTimeEpsilon >= r.until;
        case WaitKind::NextFrame:
            return time_.frameCount > r.mark;
        case WaitKind::Completion:
            return !r.completion || r.completion->done();
        case WaitKind::Routine:
            return !r.awaited || r.awaited->finished;
        default:
            return false;
    }
}

void World::ResumeRoutines(WaitKind phase) {
    const std::size_t n = routines_.size();
    for (std::size_t i = 0; i < n; ++i) {
        RoutineState& r = *routines_[i];
        if (r.handle && !r.running && !Held(*r.owner) && Ready(r, phase)) {
            Resume(r);
        }
    }
    std::erase_if(routines_, [](const std::unique_ptr<RoutineState>& r) { return !r->handle; });
}

// ---- scenes ----

void World::RegisterScene(SceneDef scene) {
    PEBBLE_ASSERT(!HasScene(scene.name), "scene registered twice");
    scenes_.push_back(std::move(scene));
}

bool World::HasScene(const std::string& name) const {
    return std::ranges::any_of(scenes_, [&](const SceneDef& s) { return s.name == name; });
}

void World::LoadScene(const std::string& name) {
    if (!HasScene(name)) {
        Log::Error("cannot load scene \"" + name + "\": no scene has that name");
        return;
    }
    pendingScene_ = name;
}

void World::LoadScene(int buildIndex) {
    for (const SceneDef& s : scenes_) {
        if (s.buildIndex == buildIndex) {
            pendingScene_ = s.name;
            return;
        }
    }
    Log::Error("cannot load scene " + std::to_string(buildIndex) + ": no scene has that build index");
}

int World::activeSceneIndex() const {
    for (const SceneDef& s : scenes_) {
        if (s.name == activeScene_) {
            return s.buildIndex;
        }
    }
    return -1;
}

void World::ApplySceneLoad() {
    if (!pendingScene_) {
        return;
    }
    std::string name = *pendingScene_;
    pendingScene_.reset();
    LoadSceneNow(name);
}

bool World::LoadSceneNow(const std::string& name) {
    // Inside a frame the old scene's objects would be freed under the pass that is walking them.
    PEBBLE_ASSERT(!inStep_, "LoadSceneNow inside a frame: use LoadScene, which applies at the frame's end");
    auto it = std::ranges::find_if(scenes_, [&](const SceneDef& s) { return s.name == name; });
    if (it == scenes_.end()) {
        Log::Error("cannot load scene \"" + name + "\": no scene has that name");
        return false;
    }
    // Everything of the old scene goes, "when disabled" first; survivors keep their calls and routines.
    for (SceneObject* root : Roots()) {
        if (!root->persistent_) {
            Destroy(root);
        }
    }
    FreeDestroyed();
    activeScene_ = name;
    SceneDef def = *it;
    {
        BuildScope scope(*this);
        def.build(*this);
    }
    sceneLoaded.Invoke(name, LoadSceneMode::Single);
    return true;
}

}  // namespace engine
