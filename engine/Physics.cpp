#include "engine/Physics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "engine/PhysicsGrid.h"
#include "engine/PhysicsShapes.h"
#include "engine/SceneObject.h"

namespace engine {
namespace {

// Shapes this close count as touching, so a body resting where the push-out left it stays in contact.
constexpr float kContactSlop = 1e-3f;
// Ray casts between refreshes use bounds grown by this, so they still find objects moved a little
// since (the hit itself is exact, on the live shape).
constexpr float kRayMargin = 0.1f;
constexpr int kPushIterations = 3;
constexpr Vec3 kGravity{0, -9.81f, 0};

enum class Motion : unsigned char { Static, Kinematic, Dynamic };

std::uint64_t PairKey(std::uint32_t a, std::uint32_t b) {
    return a < b ? (std::uint64_t{a} << 32) | b : (std::uint64_t{b} << 32) | a;
}

Motion MotionOf(const Rigidbody* body) {
    if (!body) {
        return Motion::Static;
    }
    return body->isKinematic ? Motion::Kinematic : Motion::Dynamic;
}

// Per axis, well above what rounding moves a ray's end or a slab test's crossing by: a relative
// 1e-4 of the coordinates involved, where a float's rounding is 6e-8.
Vec3 Tolerance(Vec3 origin, Vec3 dir, float reach) {
    auto at = [reach](float o, float d) { return 1e-4f * (1.0f + std::abs(o) + std::abs(d) * reach); };
    return {at(origin.x, dir.x), at(origin.y, dir.y), at(origin.z, dir.z)};
}

Bounds Grown(const Bounds& b, float m) {
    const Vec3 v{m, m, m};
    return {b.min - v, b.max + v};
}

}  // namespace

struct Physics::Impl {
    // One registered collider, in its slot (the collider's physicsIndex_). Its shape's bounds are
    // derived again only when its transform, its settings or the bodies changed since the last refresh.
    struct Entry {
        Collider* collider = nullptr;          // null: a free slot
        const Transform* transform = nullptr;  // the collider's
        std::uint32_t id = 0;
        Bounds bounds{};  // the shape's, grown by the contact slop
        Rigidbody* body = nullptr;
        Motion motion = Motion::Static;
        bool trigger = false;
        bool flat = false;
        bool known = false;  // bounds and body were derived at least once
        std::uint32_t transformVersion = 0;
        std::uint64_t bodiesVersion = 0;
        shapes::Settings settings{};
        // Where a static entry sits: in the lasting grid over `cells`, or in the oversized list.
        bool inGrid = false;
        bool oversized = false;
        grid::CellRange cells;
        // Among the entries on bodies: too big for the step grid.
        bool stepOversized = false;
        grid::CellRange stepCells;
        // The live shape as shapes::Make last built it, with the transform version and the settings
        // (bit for bit) it was built from: a shape is made again only when one of them changed.
        mutable bool shapeKnown = false;
        mutable std::uint32_t shapeVersion = 0;
        mutable shapes::Settings shapeSettings{};
        mutable shapes::Shape shape{};
    };
    struct Candidate {
        std::uint64_t key;
        std::uint32_t a, b;  // entry slots
    };
    struct Touching {
        std::uint64_t key;
        std::uint32_t idA, idB;
        bool trigger;
    };
    enum class EventKind : unsigned char { CollisionEnter, TriggerEnter, TriggerExit };
    struct Event {
        EventKind kind;
        Collider* a;
        Collider* b;
        std::uint32_t idA, idB;
        Vec3 point;
    };
    struct CacheStamp {
        std::int64_t frame = -1, step = -1;
        bool inStep = false;
        std::uint64_t version = 0;
        bool operator==(const CacheStamp&) const = default;
    };

    std::vector<Entry> entries;
    std::vector<std::uint32_t> freeSlots;
    std::vector<Rigidbody*> bodies;
    std::unordered_map<std::uint32_t, Collider*> byId;
    std::uint32_t nextId = 0;
    std::uint64_t version = 1;
    // Bumped when a collider's body may have changed (bodies added or removed, objects re-parented).
    std::uint64_t bodiesVersion = 1;

    // Colliders no body moves: a grid kept across steps, re-laid when their number has changed much.
    grid::LastingGrid lasting;
    std::vector<std::uint32_t> lastingOversized;
    std::size_t staticCount = 0, staticCountAtLayout = 0;
    std::vector<std::uint32_t> staticTriggers;
    // Colliders on bodies: a grid made again at each refresh.
    grid::StepGrid step;
    std::vector<std::uint32_t> moving, movingOversized;
    // What the step grid was last made from.
    bool stepMade = false;
    std::vector<std::uint32_t> stepMadeFrom;
    std::vector<float> extents;

    CacheStamp stamp;
    float rayExtra = kRayMargin - kContactSlop;  // what ray casts add to the bounds until the next refresh
    mutable std::vector<std::uint32_t> seen;
    mutable std::uint32_t seenMark = 0;

    std::vector<Touching> touching;  // sorted by key
    std::vector<Candidate> candidates;
    std::vector<Touching> current;  // the pairs touching now, in candidate order
    std::vector<Vec3> points;       // and where they touch
    std::vector<Event> events;

    Collider* Live(std::uint32_t id) const {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }
    // The collider's shape where it stands now: the same values shapes::Make gives.
    static const shapes::Shape& ShapeOf(const Entry& e) {
        return ShapeOf(e, e.transform->version(), shapes::SettingsOf(*e.collider));
    }
    // The same, given the transform's version and the settings as they are now.
    static const shapes::Shape& ShapeOf(const Entry& e, std::uint32_t version,
                                        const shapes::Settings& settings);
    bool Usable(const Entry& e) const {
        return e.collider && !e.collider->destroyed() && e.collider->isActiveAndEnabled();
    }
    std::uint32_t NextMark() const {
        if (++seenMark == 0) {
            std::fill(seen.begin(), seen.end(), 0);
            seenMark = 1;
        }
        return seenMark;
    }

    // Brings every entry up to where its collider stands now; only what moved is re-derived.
    void Refresh();
    void LayOutStatics();
    void Place(std::uint32_t slot);
    void Unplace(std::uint32_t slot);
    void FindCandidates();
    // One physics step, in its order: the bodies physics drives move by their velocity (Refresh and
    // FindCandidates follow), are pushed out of solids, the pairs touching now are found, and they
    // are compared with the last step's to queue enter and exit events.
    void MoveBodies(const World& world, float dt);
    // Pairs of bodies moved by physics share the push.
    void PushOut(const World& world);
    void FindContacts();
    void QueueContactEvents();
    // Calls the contact callbacks of this step, skipping components of a held subtree.
    void Deliver(const World& world);
    std::optional<RaycastHit> Cast(Vec3 origin, Vec3 dir, float maxDistance) const;
};

const shapes::Shape& Physics::Impl::ShapeOf(const Entry& e, std::uint32_t version,
                                            const shapes::Settings& settings) {
    // A transform's version moves at its first change after it was read, and Make reads it: an
    // unchanged version means unchanged world values since the shape was made.
    if (!e.shapeKnown || version != e.shapeVersion || !SameBits(settings, e.shapeSettings)) {
        e.shape = shapes::Make(*e.collider);
        e.shapeVersion = version;
        e.shapeSettings = settings;
        e.shapeKnown = true;
    }
    return e.shape;
}

void Physics::Impl::Unplace(std::uint32_t slot) {
    Entry& e = entries[slot];
    if (e.inGrid) {
        lasting.Remove(slot, e.cells);
        e.inGrid = false;
    }
    if (e.oversized) {
        std::erase(lastingOversized, slot);
        e.oversized = false;
    }
}

void Physics::Impl::Place(std::uint32_t slot) {
    Entry& e = entries[slot];
    // Laid out with the ray margin, so the cells hold the bounds a ray cast tests.
    e.cells = grid::CellRange::Of(Grown(e.bounds, kRayMargin), e.flat, lasting.cellSize());
    if (e.cells.Count() > grid::kMaxCellsPerCollider) {
        e.oversized = true;
        lastingOversized.push_back(slot);
    } else {
        e.inGrid = true;
        lasting.Insert(slot, e.cells);
    }
}

void Physics::Impl::LayOutStatics() {
    std::vector<float> sizes;
    for (Entry& e : entries) {
        e.inGrid = e.oversized = false;
        if (e.collider && e.known && !e.body) {
            const Vec3 size = e.bounds.max - e.bounds.min;
            sizes.push_back(std::max(size.x, e.flat ? size.y : size.z));
        }
    }
    lastingOversized.clear();
    lasting.Reset(grid::CellSizeFor(sizes));
    staticCountAtLayout = sizes.size();
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        if (e.collider && e.known && !e.body) {
            Place(i);
        }
    }
}

void Physics::Impl::Refresh() {
    moving.clear();
    staticTriggers.clear();
    extents.clear();
    staticCount = 0;
    bool movingChanged = false;
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        if (!e.collider) {
            continue;
        }
        const Collider& c = *e.collider;
        bool changed = !e.known;
        if (e.bodiesVersion != bodiesVersion) {
            Rigidbody* body = c.attachedRigidbody();
            changed = changed || body != e.body;
            e.body = body;
            e.bodiesVersion = bodiesVersion;
        }
        const std::uint32_t tv = e.transform->version();
        const shapes::Settings settings = shapes::SettingsOf(c);
        if (changed || tv != e.transformVersion || !shapes::SameSettings(settings, e.settings)) {
            e.bounds = Grown(shapes::BoundsOf(ShapeOf(e, tv, settings)), kContactSlop);
            e.transformVersion = tv;
            e.settings = settings;
            e.known = true;
            changed = true;
        }
        e.motion = MotionOf(e.body);
        e.trigger = c.isTrigger;
        if (changed && (e.inGrid || e.oversized)) {
            Unplace(i);
        }
        if (e.body) {
            movingChanged = movingChanged || changed;
            moving.push_back(i);
            const Vec3 size = e.bounds.max - e.bounds.min;
            extents.push_back(std::max(size.x, e.flat ? size.y : size.z));
            continue;
        }
        ++staticCount;
        if (e.trigger) {
            staticTriggers.push_back(i);
        }
        if (!e.inGrid && !e.oversized) {
            Place(i);
        }
    }
    // The static cells are sized again when their number has doubled or halved since the last time.
    if ((staticCountAtLayout == 0 && staticCount > 0) || staticCount > 2 * staticCountAtLayout + 16 ||
        2 * staticCount + 16 < staticCountAtLayout) {
        LayOutStatics();
    }
    // The step grid is a function of the entries on bodies and their bounds: while neither changed
    // (a squad standing still), the one made last time is the one this would make.
    if (!movingChanged && stepMade && moving == stepMadeFrom) {
        seen.resize(entries.size(), 0);
        return;
    }
    stepMade = true;
    stepMadeFrom = moving;
    movingOversized.clear();
    step.Begin(grid::CellSizeFor(extents));
    for (std::uint32_t i : moving) {
        Entry& e = entries[i];
        e.stepCells = grid::CellRange::Of(Grown(e.bounds, kRayMargin), e.flat, step.cellSize());
        e.stepOversized = e.stepCells.Count() > grid::kMaxCellsPerCollider;
        if (e.stepOversized) {
            movingOversized.push_back(i);
        } else {
            step.Add(i, e.stepCells);
        }
    }
    step.Seal();
    seen.resize(entries.size(), 0);
}

void Physics::Impl::FindCandidates() {
    candidates.clear();
    auto consider = [this](std::uint32_t i, std::uint32_t j) {
        const Entry& a = entries[i];
        const Entry& b = entries[j];
        if (i == j || a.flat != b.flat || (a.body && a.body == b.body) || !Usable(a) || !Usable(b)) {
            return;
        }
        if (!a.trigger && !b.trigger && a.motion != Motion::Dynamic && b.motion != Motion::Dynamic) {
            return;  // static, kinematic: nothing moves them and nothing is reported
        }
        const Bounds& p = a.bounds;
        const Bounds& q = b.bounds;
        if (p.min.x > q.max.x || p.max.x < q.min.x || p.min.y > q.max.y || p.max.y < q.min.y) {
            return;
        }
        if (!a.flat && (p.min.z > q.max.z || p.max.z < q.min.z)) {
            return;
        }
        candidates.push_back({PairKey(a.id, b.id), i, j});
    };
    // Bodies against bodies: each pair in the first cell both cover, so it is seen once.
    step.ForEachPairInCells([&](std::uint64_t key, std::uint32_t i, std::uint32_t j) {
        if (entries[i].stepCells.FirstShared(entries[j].stepCells) == key) {
            consider(i, j);
        }
    });
    for (std::size_t k = 0; k < movingOversized.size(); ++k) {
        const std::uint32_t big = movingOversized[k];
        for (std::uint32_t j : moving) {
            if (j != big && (!entries[j].stepOversized || j > big)) {
                consider(big, j);
            }
        }
    }
    // What touches a static collider: the bodies, and static triggers (a static pair reports only
    // through a trigger). A static pair of two triggers is taken from its lower slot.
    auto againstStatics = [&](std::uint32_t i, bool fromStatic) {
        const Entry& e = entries[i];
        auto take = [&](std::uint32_t j) {
            if (seen[j] == seenMark) {
                return;
            }
            seen[j] = seenMark;
            if (fromStatic && j <= i && entries[j].trigger) {
                return;
            }
            consider(i, j);
        };
        NextMark();
        const grid::CellRange r = grid::CellRange::Of(e.bounds, e.flat, lasting.cellSize());
        if (r.Count() > grid::kMaxCellsPerCollider) {
            for (std::uint32_t j = 0; j < entries.size(); ++j) {
                if (entries[j].inGrid) {
                    take(j);
                }
            }
        } else {
            for (int x = r.lo[0]; x <= r.hi[0]; ++x) {
                for (int y = r.lo[1]; y <= r.hi[1]; ++y) {
                    if (const auto* cell = lasting.Cell(grid::CellKey(x, y, r.lo[2]))) {
                        for (std::uint32_t j : *cell) {
                            take(j);
                        }
                    }
                }
            }
        }
        for (std::uint32_t j : lastingOversized) {
            take(j);
        }
    };
    for (std::uint32_t i : moving) {
        againstStatics(i, false);
    }
    for (std::uint32_t i : staticTriggers) {
        againstStatics(i, true);
    }
    // One order whatever the grids' layout: the push-out moves bodies pair by pair.
    std::sort(candidates.begin(), candidates.end(),
              [](const Candidate& x, const Candidate& y) { return x.key < y.key; });
}

Physics::Physics(World& world) : world_(world), impl_(std::make_unique<Impl>()) {}
Physics::~Physics() = default;

Physics& Physics::Of(World& world) {
    return world.physics();
}

void Physics::Register(Collider& c) {
    if (c.physicsId_ != 0) {
        return;
    }
    Impl& m = *impl_;
    c.physicsId_ = ++m.nextId;
    if (m.freeSlots.empty()) {
        c.physicsIndex_ = static_cast<std::uint32_t>(m.entries.size());
        m.entries.emplace_back();
    } else {
        c.physicsIndex_ = m.freeSlots.back();
        m.freeSlots.pop_back();
    }
    Impl::Entry& e = m.entries[c.physicsIndex_];
    e = Impl::Entry{};
    e.collider = &c;
    e.transform = &c.transform();
    e.id = c.physicsId_;
    e.flat = c.is2D();
    m.byId.emplace(c.physicsId_, &c);
    m.version++;
}

void Physics::Unregister(Collider& c) {
    if (c.physicsId_ == 0) {
        return;
    }
    Impl& m = *impl_;
    PEBBLE_ASSERT(c.physicsIndex_ < m.entries.size() && m.entries[c.physicsIndex_].collider == &c,
                  "collider registry out of step");
    m.Unplace(c.physicsIndex_);
    m.entries[c.physicsIndex_].collider = nullptr;
    m.freeSlots.push_back(c.physicsIndex_);
    m.byId.erase(c.physicsId_);
    // Its contacts are forgotten lazily: their ids no longer resolve.
    c.physicsId_ = 0;
    m.version++;
}

void Physics::Register(Rigidbody& body) {
    if (body.registered_) {
        return;
    }
    body.registered_ = true;
    body.physicsIndex_ = static_cast<std::uint32_t>(impl_->bodies.size());
    impl_->bodies.push_back(&body);
    impl_->bodiesVersion++;
}

void Physics::Unregister(Rigidbody& body) {
    if (!body.registered_) {
        return;
    }
    auto& list = impl_->bodies;
    PEBBLE_ASSERT(body.physicsIndex_ < list.size() && list[body.physicsIndex_] == &body,
                  "body registry out of step");
    list[body.physicsIndex_] = list.back();
    list[body.physicsIndex_]->physicsIndex_ = body.physicsIndex_;
    list.pop_back();
    body.registered_ = false;
    impl_->bodiesVersion++;
}

void Physics::BodiesMayHaveChanged() {
    impl_->bodiesVersion++;
}

void Physics::SyncTransforms() {
    impl_->version++;
}

void Physics::Simulate(float dt) {
    Impl& m = *impl_;
    m.MoveBodies(world_, dt);
    m.Refresh();
    m.FindCandidates();
    m.PushOut(world_);
    m.FindContacts();
    m.QueueContactEvents();
    // The cache now matches this step; ray casts in the callbacks use it.
    const Time& time = world_.time();
    m.stamp = {time.frameCount, time.physicsStepCount, time.inPhysicsStep, m.version};
    m.rayExtra = 0;
    m.Deliver(world_);
}

void Physics::Impl::MoveBodies(const World& world, float dt) {
    for (Rigidbody* body : bodies) {
        if (body->isKinematic || body->destroyed() || !body->isActiveAndEnabled() ||
            world.IsHeld(body->object())) {
            continue;
        }
        if (body->useGravity) {
            body->velocity += kGravity * dt;
        }
        if (body->velocity.SqrLength() > 0) {
            body->transform().Translate(body->velocity * dt);
        }
    }
}

void Physics::Impl::PushOut(const World& world) {
    for (int iteration = 0; iteration < kPushIterations; ++iteration) {
        bool moved = false;
        for (const Candidate& cand : candidates) {
            const Entry& a = entries[cand.a];
            const Entry& b = entries[cand.b];
            if (a.trigger || b.trigger) {
                continue;
            }
            auto contact = shapes::Overlap(ShapeOf(a), ShapeOf(b), 0);
            if (!contact || contact->depth <= 0) {
                continue;
            }
            const bool moveA = a.motion == Motion::Dynamic, moveB = b.motion == Motion::Dynamic;
            const float shareA = moveA && moveB ? 0.5f : (moveA ? 1.0f : 0.0f);
            const float shareB = moveA && moveB ? 0.5f : (moveB ? 1.0f : 0.0f);
            auto push = [&](Rigidbody* body, Vec3 normal, float share) {
                if (share <= 0 || world.IsHeld(body->object())) {
                    return;
                }
                body->transform().Translate(normal * (contact->depth * share));
                const float into = Dot(body->velocity, normal);
                if (into < 0) {
                    body->velocity -= normal * into;
                }
            };
            push(a.body, contact->normal, shareA);
            push(b.body, -contact->normal, shareB);
            moved = true;
        }
        if (!moved) {
            break;
        }
    }
}

void Physics::Impl::FindContacts() {
    current.clear();
    points.clear();
    for (const Candidate& cand : candidates) {
        const Entry& a = entries[cand.a];
        const Entry& b = entries[cand.b];
        const bool trigger = a.trigger || b.trigger;
        auto contact = shapes::Overlap(ShapeOf(a), ShapeOf(b), kContactSlop);
        if (!contact) {
            continue;
        }
        current.push_back({PairKey(a.id, b.id), std::min(a.id, b.id), std::max(a.id, b.id), trigger});
        points.push_back(contact->point);
    }
}

void Physics::Impl::QueueContactEvents() {
    events.clear();
    std::vector<std::uint32_t> order(current.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](auto x, auto y) { return current[x].key < current[y].key; });
    // Both lists in key order: a pair only in the old one has ended, one only in the new one begins.
    std::vector<Touching> now;
    now.reserve(order.size());
    std::size_t old = 0;
    for (std::uint32_t i : order) {
        const Touching& t = current[i];
        while (old < touching.size() && touching[old].key < t.key) {
            const Touching& gone = touching[old++];
            if (gone.trigger) {
                events.push_back({EventKind::TriggerExit, nullptr, nullptr, gone.idA, gone.idB, {}});
            }
        }
        const bool known = old < touching.size() && touching[old].key == t.key;
        if (known) {
            ++old;
        } else {
            events.push_back({t.trigger ? EventKind::TriggerEnter : EventKind::CollisionEnter, nullptr,
                              nullptr, t.idA, t.idB, points[i]});
        }
        now.push_back(t);
    }
    for (; old < touching.size(); ++old) {
        if (touching[old].trigger) {
            events.push_back(
                {EventKind::TriggerExit, nullptr, nullptr, touching[old].idA, touching[old].idB, {}});
        }
    }
    touching.swap(now);
}

void Physics::Impl::Deliver(const World& world) {
    std::vector<Event> batch;
    batch.swap(events);
    std::vector<Ref<Component>> targets;
    auto collect = [&targets](Collider& c) {
        targets.clear();
        for (const auto& comp : c.object().components()) {
            targets.emplace_back(comp.get());
        }
        if (Rigidbody* body = c.attachedRigidbody(); body && &body->object() != &c.object()) {
            for (const auto& comp : body->object().components()) {
                targets.emplace_back(comp.get());
            }
        }
    };
    for (const Event& e : batch) {
        for (int side = 0; side < 2; ++side) {
            Collider* self = Live(side == 0 ? e.idA : e.idB);
            Collider* other = Live(side == 0 ? e.idB : e.idA);
            if (!self || !other) {
                break;  // a side was disabled or destroyed by an earlier callback
            }
            const bool flat = self->is2D();
            collect(*self);
            for (const Ref<Component>& ref : targets) {
                Component* comp = ref.get();
                // Each call may disable or destroy either side.
                self = Live(side == 0 ? e.idA : e.idB);
                other = Live(side == 0 ? e.idB : e.idA);
                if (!self || !other) {
                    break;
                }
                if (!comp || comp->destroyed() || !comp->isActiveAndEnabled() ||
                    world.IsHeld(comp->object())) {
                    continue;
                }
                switch (e.kind) {
                    case EventKind::CollisionEnter: {
                        const Collision collision{other, e.point};
                        flat ? comp->OnCollisionEnter2D(collision) : comp->OnCollisionEnter(collision);
                        break;
                    }
                    case EventKind::TriggerEnter:
                        flat ? comp->OnTriggerEnter2D(*other) : comp->OnTriggerEnter(*other);
                        break;
                    case EventKind::TriggerExit:
                        flat ? comp->OnTriggerExit2D(*other) : comp->OnTriggerExit(*other);
                        break;
                }
            }
        }
    }
}

std::optional<RaycastHit> Physics::Raycast(Vec3 origin, Vec3 direction, float maxDistance) const {
    const float length = direction.Length();
    if (!(length >= 1e-9f) || !(maxDistance >= 0)) {
        return std::nullopt;
    }
    Impl& m = *impl_;
    const Time& time = world_.time();
    const Impl::CacheStamp now{time.frameCount, time.physicsStepCount, time.inPhysicsStep, m.version};
    if (!(m.stamp == now)) {
        m.Refresh();
        m.stamp = now;
        m.rayExtra = kRayMargin - kContactSlop;
    }
    return m.Cast(origin, direction / length, maxDistance);
}

std::optional<RaycastHit> Physics::Impl::Cast(Vec3 origin, Vec3 dir, float maxDistance) const {
    std::optional<RaycastHit> best;
    const std::uint32_t mark = NextMark();
    float reach = std::isfinite(maxDistance) ? maxDistance : 1e6f;
    // The box around the whole ray, widened by far more than the rounding of the slab test below:
    // bounds outside it are bounds that test would turn down, so they are turned down here without
    // its divisions (most colliders near a short ray are not on it).
    const Vec3 end = origin + dir * reach;
    const Vec3 tolerance = Tolerance(origin, dir, reach);
    const Vec3 lowCut =
        Vec3{std::min(origin.x, end.x), std::min(origin.y, end.y), std::min(origin.z, end.z)} - tolerance;
    const Vec3 highCut =
        Vec3{std::max(origin.x, end.x), std::max(origin.y, end.y), std::max(origin.z, end.z)} + tolerance;
    auto test = [&](std::uint32_t i) {
        if (seen[i] == mark) {
            return;
        }
        seen[i] = mark;
        const Entry& e = entries[i];
        if (!e.known || e.trigger || e.flat) {
            return;
        }
        // Cheap rejects on the refreshed bounds before the exact test on the live shape (each check
        // only reads, so their order changes nothing but the time).
        const Bounds b = Grown(e.bounds, rayExtra);
        if (b.min.x > highCut.x || b.min.y > highCut.y || b.min.z > highCut.z || b.max.x < lowCut.x ||
            b.max.y < lowCut.y || b.max.z < lowCut.z || !Usable(e)) {
            return;
        }
        float lo = 0, hi = reach;
        const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {dir.x, dir.y, dir.z};
        const float bmin[3] = {b.min.x, b.min.y, b.min.z};
        const float bmax[3] = {b.max.x, b.max.y, b.max.z};
        for (int k = 0; k < 3; ++k) {
            if (std::abs(d[k]) < 1e-12f) {
                if (o[k] < bmin[k] || o[k] > bmax[k]) {
                    return;
                }
                continue;
            }
            float t1 = (bmin[k] - o[k]) / d[k], t2 = (bmax[k] - o[k]) / d[k];
            if (t1 > t2) {
                std::swap(t1, t2);
            }
            lo = std::max(lo, t1);
            hi = std::min(hi, t2);
            if (lo > hi) {
                return;
            }
        }
        auto hit = shapes::Ray(ShapeOf(e), origin, dir, reach);
        if (hit && (!best || hit->distance < best->distance)) {
            best = RaycastHit{e.collider, origin + dir * hit->distance, hit->normal, hit->distance};
            reach = hit->distance;
        }
    };
    const Bounds span{{std::min(origin.x, end.x), 0, std::min(origin.z, end.z)},
                      {std::max(origin.x, end.x), 0, std::max(origin.z, end.z)}};
    // Cells the ray's ground track crosses, in each grid; a long ray tests every entry instead.
    const grid::CellRange r = grid::CellRange::Of(span, false, lasting.cellSize());
    if (r.Count() > static_cast<long>(staticCount) + 64) {
        for (std::uint32_t i = 0; i < entries.size(); ++i) {
            if (entries[i].inGrid) {
                test(i);
            }
        }
    } else {
        for (int x = r.lo[0]; x <= r.hi[0]; ++x) {
            for (int y = r.lo[1]; y <= r.hi[1]; ++y) {
                if (const auto* cell = lasting.Cell(grid::CellKey(x, y, 0))) {
                    for (std::uint32_t i : *cell) {
                        test(i);
                    }
                }
            }
        }
    }
    const grid::CellRange s = grid::CellRange::Of(span, false, step.cellSize());
    if (s.Count() > static_cast<long>(moving.size()) + 64) {
        for (std::uint32_t i : moving) {
            test(i);
        }
    } else {
        for (int x = s.lo[0]; x <= s.hi[0]; ++x) {
            for (int y = s.lo[1]; y <= s.hi[1]; ++y) {
                step.ForCell(grid::CellKey(x, y, 0), test);
            }
        }
    }
    for (std::uint32_t i : lastingOversized) {
        test(i);
    }
    for (std::uint32_t i : movingOversized) {
        test(i);
    }
    return best;
}

Rigidbody* Collider::attachedRigidbody() const {
    return object().GetComponentInParent<Rigidbody>();
}
void Collider::OnEnable() {
    world().physics().Register(*this);
}
void Collider::OnDisable() {
    world().physics().Unregister(*this);
}

Bounds BoxCollider::WorldBounds() const {
    return shapes::BoundsOf(shapes::Make(*this));
}
Bounds SphereCollider::WorldBounds() const {
    return shapes::BoundsOf(shapes::Make(*this));
}
Bounds CapsuleCollider::WorldBounds() const {
    return shapes::BoundsOf(shapes::Make(*this));
}
Bounds BoxCollider2D::WorldBounds() const {
    return shapes::BoundsOf(shapes::Make(*this));
}
Bounds CircleCollider2D::WorldBounds() const {
    return shapes::BoundsOf(shapes::Make(*this));
}

void Rigidbody::OnEnable() {
    world().physics().Register(*this);
}
void Rigidbody::OnDisable() {
    world().physics().Unregister(*this);
}

void Rigidbody::SetKinematic(bool kinematic) {
    // Contacts are re-evaluated every step, so a body released while touching reports at the next one.
    isKinematic = kinematic;
}

}  // namespace engine
