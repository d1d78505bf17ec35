#pragma once
// Button handlers for scene builders: a call of a component's method that does nothing once the
// component is gone.

#include <functional>
#include <utility>

#include "engine/Ref.h"

namespace content {

template <class C, class... Args>
std::function<void()> Bind(C* component, void (C::*method)(Args...), std::decay_t<Args>... args) {
    engine::Ref<C> ref(component);
    return [ref, method, args...]() {
        if (C* c = ref.get()) {
            (c->*method)(args...);
        }
    };
}

}  // namespace content
