#include "content/UiBuilder.h"

namespace content {

engine::SceneObject* MakePage(engine::World& world, const std::string& name, const std::string& title,
                              bool active) {
    engine::SceneObject* page = world.CreateObject(name);
    auto* background = page->AddComponent<engine::Image>();
    background->rect = {0, 0, 1, 1};
    background->color = {0, 0, 0, 0.35f};
    if (!title.empty()) {
        MakeText(world, page, name + "Title", title, {0.3f, 0.1f, 0.4f, 0.1f}, 40);
    }
    page->SetActive(active);
    return page;
}

engine::Text* MakeText(engine::World& world, engine::SceneObject* parent, const std::string& name,
                       const std::string& text, engine::UiRect rect, float fontSize) {
    auto* t = world.CreateObject(name, parent)->AddComponent<engine::Text>();
    t->text = text;
    t->rect = rect;
    t->fontSize = fontSize;
    return t;
}

engine::Button* MakeButton(engine::World& world, engine::SceneObject* parent, const std::string& name,
                           const std::string& label, engine::UiRect rect) {
    auto* b = world.CreateObject(name, parent)->AddComponent<engine::Button>();
    b->label = label;
    b->rect = rect;
    return b;
}

}  // namespace content
