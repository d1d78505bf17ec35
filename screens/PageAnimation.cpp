/*
 * Showing starts a new slide and fade in OnEnable; OnDisable puts position and alpha back at rest
 * and leaves the hide time and fade-out length on the widget group. Both reach that group through
 * Group(), which finds or adds it on first use and keeps the pointer.
 */
#include "screens/PageAnimation.h"

#include "engine/SceneObject.h"
#include "engine/World.h"

engine::WidgetGroup& PageAnimation::Group() {
    if (!group_) {
        group_ = object().GetComponent<engine::WidgetGroup>();
    }
    if (!group_) {
        group_ = object().AddComponent<engine::WidgetGroup>();
    }
    return *group_;
}

void PageAnimation::OnEnable() {
    engine::Tweens& tweens = engine::Tweens::Of(world());
    tweens.Kill(object());
    const engine::Vec3 rest = {0, 0, 0};
    // With slide at 24 the object jumps to y -24, and the tween brings it to 0.
    object().transform().SetLocalPosition({0, -slide, 0});
    tweens.MoveLocal(object(), rest, duration).SetEase(engine::Ease::OutCubic).SetUnscaled();
    engine::WidgetGroup* group = &Group();
    group->alpha = 0;
    tweens.Value(*this, 0, 1, duration, [group](float a) { group->alpha = a; })
        .SetEase(engine::Ease::OutCubic)
        .SetUnscaled();
}

void PageAnimation::OnDisable() {
    // Hidden mid-way: the next showing starts from its place, not from where this one stopped.
    engine::Tweens::Of(world()).Kill(object());
    object().transform().SetLocalPosition({0, 0, 0});
    engine::WidgetGroup& group = Group();
    group.alpha = 1;
    group.hiddenAt = world().time().unscaledTime;
    group.fadeOut = fadeOut;
}
