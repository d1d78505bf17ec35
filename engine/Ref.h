#pragma once
// Weak handles. Scene objects and components are owned by their world; everything else refers
// to them through Ref<T>, which reads as empty once the target has been freed.

#include <memory>

#include "engine/Assert.h"

namespace engine {

// Shared between a target and every handle to it; `alive` turns false when the target is freed.
// `destroyed` turns true earlier, when a component is marked for destruction: callbacks it owns stop
// then, while handles to it stay readable until the end of the frame.
struct Life {
    bool alive = true;
    bool destroyed = false;
    bool callable() const { return alive && !destroyed; }
};

// Base of everything a Ref can point at.
class Trackable {
  public:
    Trackable() = default;
    Trackable(const Trackable&) = delete;
    Trackable& operator=(const Trackable&) = delete;
    virtual ~Trackable() { life_->alive = false; }

    const std::shared_ptr<Life>& life() const { return life_; }

  private:
    std::shared_ptr<Life> life_ = std::make_shared<Life>();
};

// A place in the source, taken at the call site. std::source_location would do, but the standard
// library of the distribution's clang lacks it.
struct CodePlace {
    const char* file;
    int line;
    static constexpr CodePlace Here(const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
        return {file, line};
    }
};

// Logs, once per place in the code, that a write through an empty handle was skipped.
void WarnEmptyRef(const CodePlace& where);

template <class T>
class Ref {
  public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(T* target) : ptr_(target) {
        if (target) {
            life_ = target->life();
        }
    }
    template <class U>
    requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

    T* get() const { return life_ && life_->alive ? ptr_ : nullptr; }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const {
        T* p = get();
        PEBBLE_ASSERT(p, "dereferencing an empty Ref; check it or use With()");
        return p;
    }
    T& operator*() const { return *operator->(); }

    // Runs `action` on the target if it still exists; otherwise skips it with one warning per call site.
    template <class F>
    void With(F&& action, const CodePlace& where = CodePlace::Here()) const {
        if (T* p = get()) {
            action(*p);
        } else {
            WarnEmptyRef(where);
        }
    }

    void Reset() {
        life_.reset();
        ptr_ = nullptr;
    }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, const T* b) { return a.get() == b; }

  private:
    std::shared_ptr<Life> life_;
    T* ptr_ = nullptr;
};

}  // namespace engine
