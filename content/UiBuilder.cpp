#include "content/UiBuilder.h"

#include "engine/Ref.h"
#include "screens/ButtonSound.h"

namespace content {

engine::SceneObject* MakePage(engine::World& world, const std::string& name, const std::string& title,
                              bool active, engine::SceneObject* parent) {
    engine::SceneObject* page = world.CreateObject(name, parent);
    auto* background = page->AddComponent<engine::Image>();
    background->rect = {0, 0, 1, 1};
    background->color = {0, 0, 0, 0.35f};
    if (!title.empty()) {
        MakeText(world, page, name + "Title", title, {0.3f, 0.1f, 0.4f, 0.1f}, 40);
    }
    page->SetActive(active);
    return page;
}

engine::SceneObject* MakePanel(engine::World& world, engine::SceneObject* parent, const std::string& name,
                               engine::UiRect rect, engine::Color color, bool active) {
    engine::SceneObject* panel = world.CreateObject(name, parent);
    auto* background = panel->AddComponent<engine::Image>();
    background->rect = rect;
    background->color = color;
    panel->SetActive(active);
    return panel;
}

engine::Text* MakeText(engine::World& world, engine::SceneObject* parent, const std::string& name,
                       const std::string& text, engine::UiRect rect, float fontSize) {
    auto* t = world.CreateObject(name, parent)->AddComponent<engine::Text>();
    t->text = text;
    t->rect = rect;
    t->fontSize = fontSize;
    return t;
}

engine::Image* MakeImage(engine::World& world, engine::SceneObject* parent, const std::string& name,
                         engine::UiRect rect, engine::Color color) {
    auto* image = world.CreateObject(name, parent)->AddComponent<engine::Image>();
    image->rect = rect;
    image->color = color;
    return image;
}

engine::Button* MakeButton(engine::World& world, engine::SceneObject* parent, const std::string& name,
                           const std::string& label, engine::UiRect rect) {
    auto* b = world.CreateObject(name, parent)->AddComponent<engine::Button>();
    b->label = label;
    b->rect = rect;
    return b;
}

engine::Button* MakeButton(engine::World& world, engine::SceneObject* parent, const std::string& name,
                           const std::string& label, engine::UiRect rect, std::function<void()> onClick) {
    engine::Button* b = MakeButton(world, parent, name, label, rect);
    b->onClick.Add(std::move(onClick));
    b->object().AddComponent<ButtonSound>();
    return b;
}

std::function<void()> ShowOf(engine::SceneObject* target, bool active) {
    engine::Ref<engine::SceneObject> ref(target);
    return [ref, active] { ref.With([active](engine::SceneObject& o) { o.SetActive(active); }); };
}

}  // namespace content
