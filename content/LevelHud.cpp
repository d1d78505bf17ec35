/*
 * Works out two readings of the fight afresh from the world on each frame, so no other code has to
 * report a change. The badge counts the leader's lists and places itself by projecting a point
 * above the leader. The progress bar measures what is left against the highest counts seen in the
 * same level.
 */
#include "content/LevelHud.h"

#include <algorithm>
#include <string>

#include "combat/CollectionBoxes.h"
#include "combat/Health.h"
#include "combat/PlayerShootingController.h"
#include "engine/Camera.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

namespace {

// The address of the topmost parent serves as a level's identity; it is compared, never followed.
const void* Top(const engine::SceneObject& o) {
    const engine::SceneObject* top = &o;
    while (top->parent()) {
        top = top->parent();
    }
    return top;
}

}  // namespace

void SquadBadge::OnFrame() {
    engine::Text* text = count.get();
    if (!text) {
        return;
    }
    PlayerShootingController* leader = PlayerShootingController::playerShootInstance.get();
    if (!leader) {
        text->SetText("");
        return;
    }
    // Starts at 1 for the leader. Empty and inactive entries are passed over, so two active units
    // and one inactive one read "x3".
    int units = 1;
    for (const auto* dups : {&leader->spwanPlayerDups, &leader->mechinegunDups, &leader->laderPlayerDups}) {
        units += static_cast<int>(std::count_if(dups->begin(), dups->end(),
                                                [](const auto& d) { return d && d->activeInHierarchy(); }));
    }
    text->SetText("x" + std::to_string(units));
    // Over the leader's head, where the camera sees it (the badge is a screen widget).
    const engine::Camera* camera = engine::Camera::Main(world());
    if (!camera) {
        return;
    }
    const engine::Vec3 head = leader->object().transform().position() + engine::Vec3{0, 4.1f, 0};
    const engine::Vec3 p = camera->WorldToScreenPoint(head);
    if (p.z <= 0 || camera->pixelWidth <= 0 || camera->pixelHeight <= 0) {
        text->SetText("");
        return;
    }
    // Screen y grows upwards and widget y downwards, both as fractions: a point at three quarters
    // of the height gets y 0.25.
    const float x = p.x / camera->pixelWidth, y = 1 - p.y / camera->pixelHeight;
    text->rect.x = x - text->rect.width * 0.5f;
    text->rect.y = y - text->rect.height * 0.5f;
    back.With([&](engine::Image& image) {
        image.rect.x = x - image.rect.width * 0.5f;
        image.rect.y = y - image.rect.height * 0.5f;
    });
}

void LevelProgress::OnFrame() {
    int enemies = 0, boxes = 0;
    const void* level = nullptr;
    for (const Health* h : world().FindObjectsOfType<Health>()) {
        if (!h->isEnemyDie) {
            ++enemies;
        }
        level = Top(h->object());
    }
    for (const CollectionBoxes* b : world().FindObjectsOfType<CollectionBoxes>()) {
        if (!b->isAttached) {
            ++boxes;
        }
        level = Top(b->object());
    }
    // With nothing left to count, `level` is null and the old maxima stay, which lets the bar
    // reach 1.
    if (level && level != level_) {
        level_ = level;
        enemies_ = boxes_ = 0;
    }
    // With maxima of six enemies and four boxes and three things left, the bar shows 1 - 3/10 =
    // 0.7.
    enemies_ = std::max(enemies_, enemies);
    boxes_ = std::max(boxes_, boxes);
    const int total = enemies_ + boxes_;
    bar.With([&](engine::Image& image) {
        image.fillAmount =
            total > 0 ? 1 - static_cast<float>(enemies + boxes) / static_cast<float>(total) : 0;
    });
    label.With([&](engine::Text& t) {
        if (enemies != shownEnemies_ || boxes != shownBoxes_ || t.text != shown_) {
            shownEnemies_ = enemies;
            shownBoxes_ = boxes;
            shown_ = "ENEMIES " + std::to_string(enemies) + "   BOXES " + std::to_string(boxes);
            t.SetText(shown_);
        }
    });
}
