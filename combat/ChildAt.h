#pragma once
// The child at `index`, or null when the object has fewer children (scene content may leave the
// model or marker out).

#include "engine/SceneObject.h"

namespace combat {

inline engine::SceneObject* ChildAt(const engine::SceneObject& object, int index) {
    return index < object.childCount() ? object.Child(index) : nullptr;
}

}  // namespace combat
