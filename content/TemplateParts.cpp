/*
 * Adds ready-made parts to scene objects and returns the pieces a caller may need to wire up or
 * tune. The helpers create components and child objects in the world of the object they are given
 * and set only their starting values.
 */
#include "content/TemplateParts.h"

#include "engine/SceneObject.h"
#include "engine/Widgets.h"

namespace content {

engine::Renderer* AddShape(engine::SceneObject& object, engine::ShapeKind shape, engine::Vec3 size,
                           engine::Color color) {
    auto* renderer = object.AddComponent<engine::Renderer>();
    renderer->shape = shape;
    renderer->size = size;
    renderer->material.color = color;
    return renderer;
}

engine::Renderer* AddModel(engine::SceneObject& object, const std::string& model, engine::ShapeKind shape,
                           engine::Vec3 size, engine::Color color) {
    engine::Renderer* renderer = AddShape(object, shape, size, color);
    renderer->model = model;
    return renderer;
}

Muzzle AddMuzzle(engine::SceneObject& parent, engine::Vec3 localPosition) {
    engine::World& world = parent.world();
    // Flash, smoke and light all hang on this point, so moving or turning it carries the whole
    // muzzle along.
    engine::SceneObject* point = world.CreateObject("FirePoint", &parent);
    point->transform().SetLocalPosition(localPosition);
    auto* flash = world.CreateObject("MuzzleFlash", point)->AddComponent<engine::ParticleSystem>();
    auto* smoke = world.CreateObject("MuzzleSmoke", point)->AddComponent<engine::ParticleSystem>();
    smoke->color = {0.7f, 0.7f, 0.7f, 1};
    auto* light = point->AddComponent<engine::Light>();
    light->color = {1, 0.8f, 0.4f, 1};
    light->SetEnabled(false);
    return {point, flash, smoke, light};
}

engine::Image* AddBarImage(engine::SceneObject& bar, engine::Color color) {
    auto* image = bar.world().CreateObject("Fill", &bar)->AddComponent<engine::Image>();
    image->color = color;
    // The bar starts full: the fill is a fraction, with 1 for the whole image.
    image->fillAmount = 1;
    return image;
}

}  // namespace content
