/*
 * Turns differences between two successive looks at the world into short-lived effects. Update
 * first drops expired effects, then checks particle systems, bars and renderers against the
 * records of the call before, adding an effect where they differ and storing the new state for the
 * next call. HitGlow and Motion only look up what the latest Update left, so Update has to run
 * before them in a frame.
 */
#include "app/viewer/SceneFx.h"

#include <algorithm>
#include <cmath>

#include "engine/SceneObject.h"

namespace viewer {
namespace {

// Models whose disappearance is a death (or, for a pickup, a collection) worth a burst.
bool Bursts(const std::string& model) {
    return model.starts_with("leader") || model == "rifleman" || model == "gunner" ||
           model == "lasergunner" || model == "soldier" || model == "gun" || model == "pickup";
}

// More than this many gone in one frame is a level being cleared, not a fight.
constexpr std::size_t kMostDeathsAFrame = 8;

// Calls gone once for each entry, which lets Update's predicate for bodies_ also collect the
// deaths.
template <class Map, class Gone>
void Sweep(Map& map, Gone gone) {
    for (auto it = map.begin(); it != map.end();) {
        it = gone(it->second) ? map.erase(it) : std::next(it);
    }
}

}  // namespace

bool IsEnemyModel(const std::string& model) {
    return model == "soldier" || model == "gun";
}

void SceneFx::Update(engine::World& world, float now) {
    std::erase_if(flashes_, [now](const Flash& f) { return now - f.born > kFlashLife; });
    std::erase_if(bursts_, [now](const Burst& b) { return now - b.born > kBurstLife; });
    std::erase_if(hits_, [now](const auto& h) { return now - h.second > kHitLife; });
    std::erase_if(pops_, [now](const Pop& p) { return now - p.born > kPopLife; });

    // Muzzle flashes: one per play of a particle system.
    Sweep(played_, [](const Played& p) { return !p.system; });
    for (engine::ParticleSystem* p : world.FindObjectsOfType<engine::ParticleSystem>(true)) {
        // try_emplace leaves an existing record alone, so a system first met with three plays
        // behind it starts at 3 and gives no flash. A later jump from 3 to 5 gives one flash, not
        // two.
        auto [it, added] = played_.try_emplace(p, Played{p, p->playCount});
        if (!added && p->playCount > it->second.count && p->object().activeInHierarchy()) {
            bool smoke = p->color.r < 0.9f && p->color.g < 0.9f;
            flashes_.push_back({p->object().transform().position(), p->color, now, smoke ? 0.45f : 0.7f});
        }
        // Stored even when no flash was made, so plays counted while the object was inactive do
        // not flash once it turns active.
        it->second.count = p->playCount;
    }

    // Hit flashes: a floating bar that shrinks marks its fighter (the bar's holder's parent).
    Sweep(bars_, [](const Bar& b) { return !b.image; });
    for (engine::Image* image : world.FindObjectsOfType<engine::Image>()) {
        // Only images with a width or height of zero or less are followed as bars.
        if (image->rect.width > 0 && image->rect.height > 0) {
            continue;
        }
        auto [it, added] = bars_.try_emplace(image, Bar{image, image->fillAmount});
        // A fill going from 0.80 to 0.55 gives the number 25. A drop of 0.004 rounds to 0: the
        // fighter still glows, but no number rises.
        if (!added && image->fillAmount < it->second.fill - 1e-4f) {
            const engine::SceneObject* holder = image->object().parent();
            const engine::SceneObject* fighter = holder && holder->parent() ? holder->parent() : holder;
            if (fighter) {
                hits_[fighter] = now;
                const auto* look = fighter->GetComponent<engine::Renderer>();
                const int amount = static_cast<int>(std::lround((it->second.fill - image->fillAmount) * 100));
                if (amount > 0) {
                    pops_.push_back({image->object().transform().position() + engine::Vec3{0, 0.4f, 0},
                                     amount, now, look && IsEnemyModel(look->model)});
                }
            }
        }
        it->second.fill = image->fillAmount;
    }

    // Bursts and tracers from the renderers' comings and goings.
    for (auto& [key, body] : bodies_) {
        // Whatever the renderer loop below does not reach keeps false and is swept as gone.
        body.seen = false;
    }
    for (auto& [key, shot] : shots_) {
        shot.seen = false;
    }
    for (engine::Renderer* r : world.FindObjectsOfType<engine::Renderer>()) {
        const engine::SceneObject& o = r->object();
        const engine::Vec3 at = o.transform().position();
        if (r->model == "shot") {
            auto [it, added] =
                shots_.try_emplace(&o, Moving{const_cast<engine::SceneObject*>(&o), at, {}, true});
            if (!added) {
                // Movement since the last Update, not a speed; a second Update in the same frame
                // would make it zero.
                it->second.motion = at - it->second.last;
                it->second.last = at;
                it->second.seen = true;
            }
        } else if (Bursts(r->model) || r->model == "ground") {
            auto [it, added] =
                bodies_.try_emplace(&o, Body{const_cast<engine::SceneObject*>(&o), at, r->material.color,
                                             true, r->model == "ground", IsEnemyModel(r->model)});
            // Place and colour are refreshed while the object exists, because the burst needs them
            // after it has gone.
            it->second.last = at;
            it->second.colour = r->material.color;
            it->second.seen = true;
        }
    }
    // Held back until the sweep ends, since the map has no order and the ground may come after the
    // fighters. Eight deaths all burst; nine give no burst.
    std::vector<Burst> died;
    bool cleared = false;
    Sweep(bodies_, [&](const Body& b) {
        bool gone = !b.object || !b.seen;
        if (gone && b.ground) {
            cleared = true;
        } else if (gone) {
            died.push_back({b.last + engine::Vec3{0, 0.8f, 0}, b.colour, now, b.enemy});
        }
        return gone;
    });
    // The ground going with them is a level being replaced, not a fight.
    if (!cleared && died.size() <= kMostDeathsAFrame) {
        bursts_.insert(bursts_.end(), died.begin(), died.end());
    }
    Sweep(shots_, [](const Moving& m) { return !m.object || !m.seen; });
}

float SceneFx::HitGlow(const engine::SceneObject& object, float now) const {
    if (hits_.empty()) {
        return 0;
    }
    int depth = 0;
    // Tries the object and up to three ancestors, so a hit on the fighter also whitens its parts;
    // the nearest one hit decides. At 0.05 s after the hit the glow is 1 - 0.05 / 0.15, about
    // 0.67.
    for (const engine::SceneObject* o = &object; o && depth < 4; o = o->parent(), ++depth) {
        if (auto it = hits_.find(o); it != hits_.end()) {
            return std::clamp(1 - (now - it->second) / kHitLife, 0.0f, 1.0f);
        }
    }
    return 0;
}

engine::Vec3 SceneFx::Motion(const engine::SceneObject& object) const {
    auto it = shots_.find(&object);
    return it == shots_.end() ? engine::Vec3{} : it->second.motion;
}

}  // namespace viewer
