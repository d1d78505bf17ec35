#pragma once
// A scene object: name, tag, active flag, place in the hierarchy, transform and components.
// Objects are owned by their world; hold them through Ref<SceneObject>.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Transform.h"

namespace engine {

class World;

class SceneObject : public Trackable {
  public:
    SceneObject(World& world, std::string name);
    ~SceneObject() override;

    World& world() const { return world_; }
    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag);
    bool CompareTag(const std::string& tag) const { return tag_ == tag; }

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    // Destroy() was asked for this object (or an ancestor); it is freed at the end of the frame.
    bool destroyed() const { return destroyed_; }
    // Survives scene loads (roots only).
    bool persistent() const { return persistent_; }

    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    SceneObject* parent() const { return parent_; }
    const std::vector<SceneObject*>& children() const { return children_; }
    int childCount() const { return static_cast<int>(children_.size()); }
    SceneObject* Child(int index) const;
    // Place among the parent's children (0 for a root).
    int siblingIndex() const;
    // Direct child with this name, or null.
    SceneObject* FindChild(const std::string& name) const;
    // Re-parents; keeps the world position and rotation when `keepWorld`.
    void SetParent(SceneObject* parent, bool keepWorld = true);

    template <class T, class... Args>
    T* AddComponent(Args&&... args) {
        SceneObject*& constructing = detail::ObjectUnderConstruction();
        SceneObject* const outer = constructing;
        constructing = this;
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        constructing = outer;
        T* raw = owned.get();
        owned->classSlot_ = detail::ComponentClassSlot<T>();
        owned->hooks_ = detail::HooksOf<T>();
        Attach(std::move(owned));
        return raw;
    }
    template <class T>
    T* GetComponent() const {
        for (const auto& c : components_) {
            if (auto* t = ComponentAs<T>(c.get()); t && !c->destroyed()) {
                return t;
            }
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponents() const {
        std::vector<T*> out;
        for (const auto& c : components_) {
            if (auto* t = ComponentAs<T>(c.get()); t && !c->destroyed()) {
                out.push_back(t);
            }
        }
        return out;
    }
    // This object first, then its descendants depth-first; inactive ones only when asked.
    template <class T>
    T* GetComponentInChildren(bool includeInactive = false) const {
        if (!includeInactive && !activeInHierarchy_) {
            return nullptr;
        }
        if (T* t = GetComponent<T>()) {
            return t;
        }
        for (SceneObject* child : children_) {
            if (T* t = child->GetComponentInChildren<T>(includeInactive)) {
                return t;
            }
        }
        return nullptr;
    }
    template <class T>
    std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
        std::vector<T*> out;
        CollectInChildren(out, includeInactive);
        return out;
    }
    template <class T>
    T* GetComponentInParent() const {
        for (const SceneObject* o = this; o; o = o->parent_) {
            if (T* t = o->GetComponent<T>()) {
                return t;
            }
        }
        return nullptr;
    }
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

  private:
    friend class World;
    friend class Component;

    template <class T>
    void CollectInChildren(std::vector<T*>& out, bool includeInactive) const {
        if (!includeInactive && !activeInHierarchy_) {
            return;
        }
        for (T* t : GetComponents<T>()) {
            out.push_back(t);
        }
        for (SceneObject* child : children_) {
            child->CollectInChildren(out, includeInactive);
        }
    }
    void Attach(std::unique_ptr<Component> component);
    // Recomputes activeInHierarchy down the subtree and runs the enable / disable hooks that follow.
    void RefreshActive();

    World& world_;
    // Creation order: the world's lookups by tag keep theirs in it, as its own list does.
    std::uint64_t serial_ = 0;
    std::string name_;
    std::string tag_ = "Untagged";
    bool activeSelf_ = true;
    bool activeInHierarchy_ = false;
    bool destroyed_ = false;
    // Holds a component destroyed on its own: the end of the frame frees it from this object.
    bool hasDeadComponents_ = false;
    bool persistent_ = false;
    // Created inside a build (scene load or instantiation): hooks wait until the build is done.
    bool building_ = false;
    // Holds on this object as a subtree root (World::Hold), and the clocks when the first began.
    int holdCount_ = 0;
    double heldSince_ = 0;
    double heldSinceUnscaled_ = 0;
    Transform transform_;
    SceneObject* parent_ = nullptr;
    std::vector<SceneObject*> children_;
    std::vector<std::unique_ptr<Component>> components_;
};

template <class T>
T* Component::GetComponent() const {
    return object().GetComponent<T>();
}

}  // namespace engine
