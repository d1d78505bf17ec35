/*
 * Creates objects with their widgets already placed and coloured, so that scene builders can put
 * pages together from short calls. The larger helpers rest on the smaller ones: a modal dialog is
 * a MakeDialog panel inside a MakeModal page, and a dialog starts as a MakePanel. A dialog's child
 * order is a contract, because its title and close button are later fetched by index. Rectangles
 * are fractions of the whole screen, also for nested widgets, so a child's rectangle is worked out
 * from its parent's and not relative to it.
 */
#include "content/UiBuilder.h"

#include "engine/Modal.h"
#include "engine/Ref.h"
#include "screens/ButtonSound.h"

namespace content {

engine::SceneObject* MakePage(engine::World& world, const std::string& name, const std::string& title,
                              bool active, engine::SceneObject* parent) {
    engine::SceneObject* page = world.CreateObject(name, parent);
    auto* background = page->AddComponent<engine::Image>();
    background->rect = {0, 0, 1, 1};
    background->color = {0, 0, 0, 0.35f};
    // An empty title creates no text object at all, so code must not count on a child named name +
    // "Title" in that case.
    if (!title.empty()) {
        MakeText(world, page, name + "Title", title, {0.3f, 0.1f, 0.4f, 0.1f}, 40);
    }
    page->SetActive(active);
    return page;
}

// Adds a new LayoutAnchor at each call, so call it once per object. The point is given in
// fractions of the screen: (0.5, 0.5) is the middle.
void Anchor(engine::SceneObject& object, float x, float y) {
    auto* anchor = object.AddComponent<engine::LayoutAnchor>();
    anchor->x = x;
    anchor->y = y;
}

engine::SceneObject* MakeGroup(engine::World& world, engine::SceneObject* parent, const std::string& name,
                               float x, float y) {
    engine::SceneObject* group = world.CreateObject(name, parent);
    Anchor(*group, x, y);
    return group;
}

engine::SceneObject* MakeModal(engine::World& world, const std::string& name, bool waits, int rank,
                               engine::SceneObject* parent) {
    engine::SceneObject* page = world.CreateObject(name, parent);
    // The window dims what lies beneath; the page's own backdrop stays clear.
    auto* background = page->AddComponent<engine::Image>();
    background->rect = {0, 0, 1, 1};
    background->color = {0, 0, 0, 0};
    // Its dialog keeps its shape and stays in the middle of any window.
    Anchor(*page, 0.5f, 0.5f);
    auto* modal = page->AddComponent<engine::ModalPanel>();
    modal->waits = waits;
    modal->rank = rank;
    page->SetActive(false);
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

engine::SceneObject* MakeDialog(engine::World& world, engine::SceneObject* parent, const std::string& name,
                                const std::string& title, engine::UiRect rect, bool active) {
    engine::SceneObject* dialog = MakePanel(world, parent, name, rect, kSurface, active);
    // MakePanel has already added the Image, so it is looked up here; adding another would leave
    // the panel's own background without the sprite.
    dialog->GetComponent<engine::Image>()->sprite = "panel";
    // Band, title and close button must be created in this order, before any other child: CloseOf
    // and MakeModalDialog rely on positions 1 and 2.
    MakeImage(world, dialog, name + "Band", {rect.x, rect.y, rect.width, 0.09f}, kHeaderBand);
    MakeText(world, dialog, name + "Title", title,
             {rect.x + 0.05f, rect.y + 0.012f, rect.width - 0.1f, 0.066f}, 32);
    // For a rect of {0.3, 0.2, 0.4, 0.6} the title spans x 0.35 to 0.65 and the button starts
    // right there, ending at 0.6875, just inside the edge at 0.7. On the 1280×720 design its size
    // comes to about 48 by 48 pixels. The title's width is the dialog's less 0.1, so the dialog
    // must be wider than that.
    engine::Button* close =
        MakeButton(world, dialog, name + "Close", "",
                   {rect.x + rect.width - 0.05f, rect.y + 0.012f, 0.0375f, 0.0667f}, ShowOf(dialog, false));
    close->icon = "close";
    close->style = engine::ButtonStyle::Secondary;
    return dialog;
}

std::pair<engine::SceneObject*, engine::SceneObject*> MakeModalDialog(engine::World& world,
                                                                      const std::string& name,
                                                                      const std::string& title,
                                                                      engine::UiRect rect, bool waits,
                                                                      int rank, engine::SceneObject* parent) {
    engine::SceneObject* page = MakeModal(world, name, waits, rank, parent);
    // The dialog is created active because the page around it starts hidden and decides when it is
    // seen.
    engine::SceneObject* dialog = MakeDialog(world, page, name + "Dialog", title, rect, true);
    // The panel's own names for its title and close button (the pilot and the tours press it so).
    dialog->children()[1]->SetName(name + "Title");
    CloseOf(*dialog)->object().SetName(name + "Close");
    CloseOf(*dialog)->onClick.Add(ShowOf(page, false));
    return {page, dialog};
}

// Works only on an object laid out by MakeDialog: the index is not checked, so the dialog's first
// three children must stay in place and further widgets must come after them.
engine::Button* CloseOf(engine::SceneObject& dialog) {
    return dialog.children()[2]->GetComponent<engine::Button>();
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

// Leaves the button without a click action or a ButtonSound; a caller that needs them adds them
// itself or uses the overload that takes onClick.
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

// The returned action may sit in a button that outlives the target, so it holds a Ref and not the
// bare pointer.
std::function<void()> ShowOf(engine::SceneObject* target, bool active) {
    engine::Ref<engine::SceneObject> ref(target);
    return [ref, active] { ref.With([active](engine::SceneObject& o) { o.SetActive(active); }); };
}

}  // namespace content
