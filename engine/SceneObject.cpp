/*
 * Keeps a scene object's tag, hierarchy links and active state in step with its world. Changes to
 * the active flag or the parent end in RefreshActive, which compares the new effective state with
 * the stored one, runs the component hooks on a change and then goes down to the children. Since
 * hooks can call back into the same object, that walk runs over copies and checks again before
 * each step.
 */
#include "engine/SceneObject.h"

#include <algorithm>
#include <utility>

#include "engine/Physics.h"
#include "engine/World.h"

namespace engine {

SceneObject::SceneObject(World& world, std::string name)
    : world_(world), name_(std::move(name)), transform_(*this) {}

SceneObject::~SceneObject() = default;

void SceneObject::SetTag(std::string tag) {
    if (tag == tag_) {
        return;
    }
    std::string old = std::exchange(tag_, std::move(tag));
    world_.Retagged(*this, old);
}

SceneObject* SceneObject::Child(int index) const {
    PEBBLE_ASSERT(index >= 0 && index < childCount(), "child index out of range");
    return children_[static_cast<std::size_t>(index)];
}

int SceneObject::siblingIndex() const {
    if (!parent_) {
        return 0;
    }
    auto it = std::find(parent_->children_.begin(), parent_->children_.end(), this);
    return static_cast<int>(it - parent_->children_.begin());
}

SceneObject* SceneObject::FindChild(const std::string& name) const {
    for (SceneObject* child : children_) {
        // A destroyed child can stay listed until it is freed at the end of the frame, so a live
        // child of the same name further on must still be found.
        if (child->name_ == name && !child->destroyed_) {
            return child;
        }
    }
    return nullptr;
}

void SceneObject::SetActive(bool active) {
    if (activeSelf_ == active) {
        return;
    }
    activeSelf_ = active;
    RefreshActive();
}

void SceneObject::SetParent(SceneObject* parent, bool keepWorld) {
    PEBBLE_ASSERT(parent != this, "an object cannot be its own parent");
    for (SceneObject* p = parent; p; p = p->parent_) {
        PEBBLE_ASSERT(p != this, "re-parenting would make a cycle");
    }
    if (parent == parent_) {
        return;
    }
    // Read before parent_ changes: afterwards these values would be derived from the new parent.
    Vec3 worldPosition = transform_.position();
    Quat worldRotation = transform_.rotation();
    Vec3 worldScale = transform_.lossyScale();
    if (parent_) {
        std::erase(parent_->children_, this);
    }
    parent_ = parent;
    transform_.Changed();
    world_.physics().BodiesMayHaveChanged();
    if (parent_) {
        parent_->children_.push_back(this);
        persistent_ = false;
    }
    if (keepWorld) {
        transform_.SetPosition(worldPosition);
        transform_.SetRotation(worldRotation);
        // Divides the parent's scale out: a world scale of 6 under a parent of 2 gives a local 3.
        // Where the parent's scale is about zero, the world figure is used as it is.
        Vec3 parentScale = parent_ ? parent_->transform_.lossyScale() : Vec3::One();
        auto div = [](float a, float b) { return std::abs(b) > 1e-9f ? a / b : a; };
        transform_.SetLocalScale({div(worldScale.x, parentScale.x), div(worldScale.y, parentScale.y),
                                  div(worldScale.z, parentScale.z)});
    }
    RefreshActive();
}

void SceneObject::Attach(std::unique_ptr<Component> component) {
    PEBBLE_ASSERT(!destroyed_, "adding a component to a destroyed object");
    component->object_ = this;
    Component& c = *component;
    components_.push_back(std::move(component));
    world_.OnComponentAttached(c);
}

void SceneObject::RefreshActive() {
    bool now = activeSelf_ && !destroyed_ && (parent_ ? parent_->activeInHierarchy_ : true);
    // Besides its own flags a child depends on this value alone, so an unchanged value ends the
    // walk for the whole subtree.
    if (now == activeInHierarchy_) {
        return;
    }
    activeInHierarchy_ = now;
    if (!building_) {
        // Hooks may add components or re-parent: walk what was there when this began.
        std::vector<Component*> snapshot;
        snapshot.reserve(components_.size());
        for (auto& c : components_) {
            snapshot.push_back(c.get());
        }
        for (Component* c : snapshot) {
            if (activeInHierarchy_ != now) {
                break;  // a hook switched the object again; that call handles the rest
            }
            if (c->dead_) {
                continue;
            }
            // OnCreate runs once per component, at its first activation, and comes before
            // UpdateEnabled.
            if (now && !c->created_) {
                c->created_ = true;
                c->OnCreate();
            }
            world_.UpdateEnabled(*c);
            if (!now) {
                world_.StopRoutines(*c);
            }
        }
    }
    std::vector<SceneObject*> kids = children_;
    for (SceneObject* child : kids) {
        // A hook may have moved the child elsewhere; SetParent has then refreshed it under its new
        // parent.
        if (child->parent_ == this) {
            child->RefreshActive();
        }
    }
}

}  // namespace engine
