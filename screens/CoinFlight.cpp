/*
 * Builds a short-lived copy of a coin and hands its whole life to the engine. Launch copies the
 * template's image and sound, scatters the copy around the base point, then queues the tweens for
 * growth, flight and fade and a timed removal. No update code runs here afterwards, so the delays
 * and durations have to fit one another.
 */
#include "screens/CoinFlight.h"

#include "engine/Audio.h"
#include "engine/Tween.h"
#include "engine/Widgets.h"
#include "engine/World.h"

namespace CoinFlight {

namespace {

// Draws points in the cube from -1 to 1 until one falls inside the sphere, which keeps the spread
// even; (0.9, 0.9, 0) sums to 1.62 and is drawn again.
engine::Vec3 InsideUnitSphere(engine::Random& random) {
    for (;;) {
        engine::Vec3 p{random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f), random.Range(-1.0f, 1.0f)};
        if (p.x * p.x + p.y * p.y + p.z * p.z <= 1.0f) {
            return p;
        }
    }
}

// The engine copies objects through templates; a coin is only its image and its sound.
engine::SceneObject* Copy(engine::World& world, engine::SceneObject& coin) {
    engine::SceneObject* copy = world.CreateObject(coin.name(), coin.parent());
    copy->transform().SetLocalScale(coin.transform().localScale());
    if (auto* image = coin.GetComponent<engine::Image>()) {
        auto* i = copy->AddComponent<engine::Image>();
        i->color = image->color;
        i->sprite = image->sprite;
        i->rect = image->rect;
        i->order = image->order + 1;
    }
    if (auto* sound = coin.GetComponent<engine::AudioSource>()) {
        auto* s = copy->AddComponent<engine::AudioSource>();
        s->clip = sound->clip;
        s->volume = sound->volume;
    }
    copy->SetActive(true);
    return copy;
}

}  // namespace

engine::SceneObject* Launch(engine::Component& owner, engine::SceneObject& coin, engine::Vec3 base,
                            float zOffset, engine::SceneObject& target, float soundDelay) {
    engine::World& world = owner.world();
    engine::Random& random = world.random();
    engine::SceneObject* copy = Copy(world, coin);
    const engine::Vec3 p = InsideUnitSphere(random);
    copy->transform().SetPosition({base.x + 5 * p.x, base.y + 5 * p.y, base.z + base.z + zOffset});

    engine::Tweens& tweens = engine::Tweens::Of(world);
    const engine::Vec3 size = coin.transform().localScale();
    tweens.Scale(*copy, size, random.Range(0.25f, 0.6f)).From(engine::Vec3{0, 0, 0});
    // The delay is 0.5 to 0.9 s, so the coin lands 1.5 to 1.9 s after launch. The fade ends at 2
    // s, and the removal at 2.5 s outlasts both.
    tweens.Move(*copy, target.transform().position(), 1.0f)
        .SetDelay(random.Range(0.4f, 0.8f) + 0.1f)
        .SetEase(engine::Ease::InBack);
    if (auto* image = copy->GetComponent<engine::Image>()) {
        tweens.Fade(*image, 0.0f, 1.0f).SetDelay(1.0f);
    }
    world.Destroy(copy, 2.5f);
    // A negative delay keeps the coin silent.
    if (soundDelay >= 0) {
        if (auto* sound = copy->GetComponent<engine::AudioSource>()) {
            sound->PlayDelayed(soundDelay);
        }
    }
    return copy;
}

}  // namespace CoinFlight
