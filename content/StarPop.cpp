/*
 * Watches the animator's trigger count each frame and starts the scale tween when it has grown and
 * "Show" came last.
 */
#include "content/StarPop.h"

#include "engine/Animator.h"
#include "engine/SceneObject.h"
#include "engine/Tween.h"

void StarPop::OnFrame() {
    const engine::Animator* animator = GetComponent<engine::Animator>();
    if (!animator || animator->triggers.size() == seen_) {
        return;
    }
    const bool show = animator->triggers.size() > seen_ && animator->lastTrigger == "Show";
    seen_ = animator->triggers.size();
    if (show) {
        // Earlier tweens go first, so a second "Show" restarts the pop instead of competing with
        // it.
        engine::Tweens& tweens = engine::Tweens::Of(world());
        tweens.Kill(object());
        tweens.Scale(object(), 1.0f, 0.45f)
            .From(engine::Vec3{0, 0, 0})
            .SetEase(engine::Ease::OutBack)
            .SetUnscaled();
    }
}
