#include "engine/Physics.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "engine/PhysicsShapes.h"
#include "engine/SceneObject.h"

namespace engine {
namespace {

// Shapes this close count as touching, so a body resting where the push-out left it stays in contact.
constexpr float kContactSlop = 1e-3f;
// Cached bounds grow by this, so ray casts still find objects moved a little since the cache was built.
constexpr float kRayMargin = 0.1f;
// Colliders spanning more grid cells than this are tested against everything instead.
constexpr long kMaxCellsPerCollider = 64;
constexpr int kPushIterations = 3;
constexpr Vec3 kGravity{0, -9.81f, 0};

enum class Motion : unsigned char { Static, Kinematic, Dynamic };

std::uint64_t PairKey(std::uint32_t a, std::uint32_t b) {
    return a < b ? (std::uint64_t{a} << 32) | b : (std::uint64_t{b} << 32) | a;
}

// Cell coordinates packed 21 bits per axis.
constexpr int kCellBits = 21;
constexpr int kCellLimit = (1 << (kCellBits - 1)) - 1;
std::uint64_t CellKey(int x, int y, int z) {
    auto part = [](int v) {
        return static_cast<std::uint64_t>(v + kCellLimit + 1) & ((1u << kCellBits) - 1);
    };
    return (part(x) << (2 * kCellBits)) | (part(y) << kCellBits) | part(z);
}

}  // namespace

struct Physics::Impl {
    // One registered collider as the current cache sees it.
    struct Entry {
        Collider* collider;
        std::uint32_t id;
        Bounds bounds;
        Rigidbody* body;
        Motion motion;
        bool trigger;
        bool flat;
        bool oversized;
        int lo[3], hi[3];
    };
    struct Candidate {
        std::uint32_t a, b;  // entry indices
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

    std::vector<Collider*> colliders;
    std::vector<Rigidbody*> bodies;
    std::unordered_map<std::uint32_t, Collider*> byId;
    std::uint32_t nextId = 0;
    std::uint64_t version = 1;

    // Broad phase: entries, their (cell, entry) records grouped by a hash of the cell (bucket b
    // holds cells[bucketStart[b] .. bucketStart[b + 1])), and entries too big for cells.
    std::vector<Entry> entries;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> raw, cells;
    std::vector<std::uint32_t> bucketStart, bucketFill;
    std::vector<float> extents;
    int bucketBits = 0;
    std::vector<std::uint32_t> oversized;
    float cellSize = 1;
    CacheStamp stamp;
    mutable std::vector<std::uint32_t> seen;
    mutable std::uint32_t seenMark = 0;

    std::vector<Touching> touching;  // sorted by key
    std::vector<Candidate> candidates;
    std::vector<Touching> current;
    std::vector<Event> events;

    std::size_t Bucket(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9E3779B97F4A7C15ull) >> (64 - bucketBits));
    }
    Collider* Live(std::uint32_t id) const {
        auto it = byId.find(id);
        return it == byId.end() ? nullptr : it->second;
    }

    void Build(bool withBodies, float margin);
    void FindCandidates();
    // Calls the contact callbacks of this step, skipping components of a held subtree.
    void Deliver(const World& world);
    std::optional<RaycastHit> Cast(Vec3 origin, Vec3 dir, float maxDistance) const;
};

namespace {

Motion MotionOf(const Rigidbody* body) {
    if (!body) {
        return Motion::Static;
    }
    return body->isKinematic ? Motion::Kinematic : Motion::Dynamic;
}

int CellOf(float v, float size) {
    // Truncation rounded down by hand: std::floor is a library call on the baseline target.
    const float q = std::clamp(v / size, static_cast<float>(-kCellLimit), static_cast<float>(kCellLimit));
    const int i = static_cast<int>(q);
    return static_cast<float>(i) > q ? i - 1 : i;
}

}  // namespace

void Physics::Impl::Build(bool withBodies, float margin) {
    entries.clear();
    raw.clear();
    oversized.clear();
    entries.reserve(colliders.size());
    extents.clear();
    for (Collider* c : colliders) {
        if (c->destroyed() || !c->isActiveAndEnabled()) {
            continue;
        }
        Bounds b = shapes::BoundsOf(shapes::Make(*c));
        const Vec3 m{margin, margin, margin};
        b.min -= m;
        b.max += m;
        Rigidbody* body = withBodies ? c->attachedRigidbody() : nullptr;
        entries.push_back(
            Entry{c, c->physicsId_, b, body, MotionOf(body), c->isTrigger, c->is2D(), false, {}, {}});
        Vec3 size = b.max - b.min;
        extents.push_back(std::max(size.x, c->is2D() ? size.y : size.z));
    }
    // Cells about the size of a typical collider keep most of them in a handful of cells.
    if (!extents.empty()) {
        auto mid = extents.begin() + static_cast<long>(extents.size() / 2);
        std::nth_element(extents.begin(), mid, extents.end());
        cellSize = std::clamp(*mid * 1.5f, 0.5f, 100.0f);
    }
    for (std::uint32_t i = 0; i < entries.size(); ++i) {
        Entry& e = entries[i];
        // Levels spread over the ground, so 3D colliders are binned by x and z, flat ones by x and
        // y; the third coordinate keeps the two kinds in separate cells.
        const float lo[2] = {e.bounds.min.x, e.flat ? e.bounds.min.y : e.bounds.min.z};
        const float hi[2] = {e.bounds.max.x, e.flat ? e.bounds.max.y : e.bounds.max.z};
        long count = 1;
        for (int k = 0; k < 2; ++k) {
            e.lo[k] = CellOf(lo[k], cellSize);
            e.hi[k] = CellOf(hi[k], cellSize);
            count *= e.hi[k] - e.lo[k] + 1;
        }
        e.lo[2] = e.hi[2] = e.flat ? 1 : 0;
        if (count > kMaxCellsPerCollider) {
            e.oversized = true;
            oversized.push_back(i);
            continue;
        }
        for (int x = e.lo[0]; x <= e.hi[0]; ++x) {
            for (int y = e.lo[1]; y <= e.hi[1]; ++y) {
                for (int z = e.lo[2]; z <= e.hi[2]; ++z) {
                    raw.emplace_back(CellKey(x, y, z), i);
                }
            }
        }
    }
    // Counting sort by bucket: linear in the number of records.
    bucketBits = 4;
    while ((std::size_t{1} << bucketBits) < raw.size() * 2) {
        ++bucketBits;
    }
    bucketStart.assign((std::size_t{1} << bucketBits) + 1, 0);
    for (const auto& r : raw) {
        bucketStart[Bucket(r.first) + 1]++;
    }
    for (std::size_t b = 1; b < bucketStart.size(); ++b) {
        bucketStart[b] += bucketStart[b - 1];
    }
    cells.resize(raw.size());
    bucketFill.assign(bucketStart.begin(), bucketStart.end() - 1);
    for (const auto& r : raw) {
        cells[bucketFill[Bucket(r.first)]++] = r;
    }
    seen.assign(entries.size(), 0);
    seenMark = 0;
}

void Physics::Impl::FindCandidates() {
    candidates.clear();
    auto consider = [this](std::uint32_t i, std::uint32_t j) {
        const Entry& a = entries[i];
        const Entry& b = entries[j];
        if (a.flat != b.flat || (a.body && a.body == b.body)) {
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
        candidates.push_back({i, j});
    };
    // Pairs sharing cells: each is taken in the first cell both cover, so it is seen once.
    for (std::size_t bucket = 0; bucket + 1 < bucketStart.size(); ++bucket) {
        const std::uint32_t begin = bucketStart[bucket], end = bucketStart[bucket + 1];
        for (std::uint32_t u = begin; u < end; ++u) {
            const std::uint64_t key = cells[u].first;
            for (std::uint32_t v = u + 1; v < end; ++v) {
                if (cells[v].first != key) {
                    continue;  // another cell in the same bucket
                }
                const Entry& a = entries[cells[u].second];
                const Entry& b = entries[cells[v].second];
                int first[3];
                for (int k = 0; k < 3; ++k) {
                    first[k] = std::max(a.lo[k], b.lo[k]);
                }
                if (CellKey(first[0], first[1], first[2]) == key) {
                    consider(cells[u].second, cells[v].second);
                }
            }
        }
    }
    for (std::size_t k = 0; k < oversized.size(); ++k) {
        const std::uint32_t big = oversized[k];
        for (std::uint32_t j = 0; j < entries.size(); ++j) {
            if (j != big && (!entries[j].oversized || j > big)) {
                consider(big, j);
            }
        }
    }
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
    c.physicsId_ = ++impl_->nextId;
    c.physicsIndex_ = static_cast<std::uint32_t>(impl_->colliders.size());
    impl_->colliders.push_back(&c);
    impl_->byId.emplace(c.physicsId_, &c);
    impl_->version++;
}

void Physics::Unregister(Collider& c) {
    if (c.physicsId_ == 0) {
        return;
    }
    auto& list = impl_->colliders;
    PEBBLE_ASSERT(c.physicsIndex_ < list.size() && list[c.physicsIndex_] == &c,
                  "collider registry out of step");
    list[c.physicsIndex_] = list.back();
    list[c.physicsIndex_]->physicsIndex_ = c.physicsIndex_;
    list.pop_back();
    impl_->byId.erase(c.physicsId_);
    // Its contacts are forgotten lazily: their ids no longer resolve.
    c.physicsId_ = 0;
    impl_->version++;
}

void Physics::Register(Rigidbody& body) {
    if (body.registered_) {
        return;
    }
    body.registered_ = true;
    body.physicsIndex_ = static_cast<std::uint32_t>(impl_->bodies.size());
    impl_->bodies.push_back(&body);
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
}

void Physics::SyncTransforms() {
    impl_->version++;
}

void Physics::Simulate(float dt) {
    Impl& m = *impl_;

    // Move the bodies that physics drives.
    for (Rigidbody* body : m.bodies) {
        if (body->isKinematic || body->destroyed() || !body->isActiveAndEnabled() ||
            world_.IsHeld(body->object())) {
            continue;
        }
        if (body->useGravity) {
            body->velocity += kGravity * dt;
        }
        if (body->velocity.SqrLength() > 0) {
            body->transform().Translate(body->velocity * dt);
        }
    }

    m.Build(true, kContactSlop);
    m.FindCandidates();

    // Push bodies moved by physics out of solids; pairs of such bodies share the push.
    for (int iteration = 0; iteration < kPushIterations; ++iteration) {
        bool moved = false;
        for (const Impl::Candidate& cand : m.candidates) {
            const Impl::Entry& a = m.entries[cand.a];
            const Impl::Entry& b = m.entries[cand.b];
            if (a.trigger || b.trigger) {
                continue;
            }
            auto contact = shapes::Overlap(shapes::Make(*a.collider), shapes::Make(*b.collider), 0);
            if (!contact || contact->depth <= 0) {
                continue;
            }
            const bool moveA = a.motion == Motion::Dynamic, moveB = b.motion == Motion::Dynamic;
            const float shareA = moveA && moveB ? 0.5f : (moveA ? 1.0f : 0.0f);
            const float shareB = moveA && moveB ? 0.5f : (moveB ? 1.0f : 0.0f);
            auto push = [&](Rigidbody* body, Vec3 normal, float share) {
                if (share <= 0 || world_.IsHeld(body->object())) {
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

    // Contacts now, against the contacts of the last step.
    m.current.clear();
    m.events.clear();
    std::vector<Vec3> points;
    for (const Impl::Candidate& cand : m.candidates) {
        const Impl::Entry& a = m.entries[cand.a];
        const Impl::Entry& b = m.entries[cand.b];
        const bool trigger = a.trigger || b.trigger;
        auto contact = shapes::Overlap(shapes::Make(*a.collider), shapes::Make(*b.collider), kContactSlop);
        if (!contact) {
            continue;
        }
        m.current.push_back({PairKey(a.id, b.id), std::min(a.id, b.id), std::max(a.id, b.id), trigger});
        points.push_back(contact->point);
    }
    std::vector<std::uint32_t> order(m.current.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    std::sort(order.begin(), order.end(),
              [&](auto x, auto y) { return m.current[x].key < m.current[y].key; });
    std::vector<Impl::Touching> now;
    now.reserve(order.size());
    std::size_t old = 0;
    for (std::uint32_t i : order) {
        const Impl::Touching& t = m.current[i];
        while (old < m.touching.size() && m.touching[old].key < t.key) {
            const Impl::Touching& gone = m.touching[old++];
            if (gone.trigger) {
                m.events.push_back({Impl::EventKind::TriggerExit, nullptr, nullptr, gone.idA, gone.idB, {}});
            }
        }
        const bool known = old < m.touching.size() && m.touching[old].key == t.key;
        if (known) {
            ++old;
        } else {
            m.events.push_back({t.trigger ? Impl::EventKind::TriggerEnter : Impl::EventKind::CollisionEnter,
                                nullptr, nullptr, t.idA, t.idB, points[i]});
        }
        now.push_back(t);
    }
    for (; old < m.touching.size(); ++old) {
        if (m.touching[old].trigger) {
            m.events.push_back({Impl::EventKind::TriggerExit,
                                nullptr,
                                nullptr,
                                m.touching[old].idA,
                                m.touching[old].idB,
                                {}});
        }
    }
    m.touching.swap(now);
    // The cache now matches this step; ray casts in the callbacks use it.
    const Time& time = world_.time();
    m.stamp = {time.frameCount, time.physicsStepCount, time.inPhysicsStep, m.version};
    m.Deliver(world_);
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
        m.Build(false, kRayMargin);
        m.stamp = now;
    }
    return m.Cast(origin, direction / length, maxDistance);
}

std::optional<RaycastHit> Physics::Impl::Cast(Vec3 origin, Vec3 dir, float maxDistance) const {
    std::optional<RaycastHit> best;
    if (++seenMark == 0) {
        std::fill(seen.begin(), seen.end(), 0);
        seenMark = 1;
    }
    float reach = std::isfinite(maxDistance) ? maxDistance : 1e6f;
    auto test = [&](std::uint32_t i) {
        if (seen[i] == seenMark) {
            return;
        }
        seen[i] = seenMark;
        const Entry& e = entries[i];
        if (e.trigger || e.flat || e.collider->destroyed() || !e.collider->isActiveAndEnabled()) {
            return;
        }
        // Cheap reject on the cached bounds before the exact test on the live shape.
        float lo = 0, hi = reach;
        const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {dir.x, dir.y, dir.z};
        const float bmin[3] = {e.bounds.min.x, e.bounds.min.y, e.bounds.min.z};
        const float bmax[3] = {e.bounds.max.x, e.bounds.max.y, e.bounds.max.z};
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
        auto hit = shapes::Ray(shapes::Make(*e.collider), origin, dir, reach);
        if (hit && (!best || hit->distance < best->distance)) {
            best = RaycastHit{e.collider, origin + dir * hit->distance, hit->normal, hit->distance};
            reach = hit->distance;
        }
    };
    const Vec3 end = origin + dir * reach;
    int lo[3], hi[3];
    long count = 1;
    const float a[2] = {origin.x, origin.z}, b[2] = {end.x, end.z};
    lo[2] = hi[2] = 0;
    for (int k = 0; k < 2; ++k) {
        lo[k] = CellOf(std::min(a[k], b[k]), cellSize);
        hi[k] = CellOf(std::max(a[k], b[k]), cellSize);
        count *= hi[k] - lo[k] + 1;
    }
    if (count > static_cast<long>(entries.size()) + 64) {
        // A long ray: every collider's bounds are cheaper than walking the cells.
        for (std::uint32_t i = 0; i < entries.size(); ++i) {
            test(i);
        }
        return best;
    }
    for (int x = lo[0]; x <= hi[0]; ++x) {
        for (int y = lo[1]; y <= hi[1]; ++y) {
            for (int z = lo[2]; z <= hi[2]; ++z) {
                const std::uint64_t key = CellKey(x, y, z);
                const std::size_t bucket = Bucket(key);
                for (std::uint32_t u = bucketStart[bucket]; u < bucketStart[bucket + 1]; ++u) {
                    if (cells[u].first == key) {
                        test(cells[u].second);
                    }
                }
            }
        }
    }
    for (std::uint32_t i : oversized) {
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
