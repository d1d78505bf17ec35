#pragma once
// Class-wide slots (a component's `Instance`, a static flag, a static event) that put themselves
// back to their first value on one call: a test resets every slot of the program between cases
// with engine::ResetClassSlots() instead of naming each one.
//
// A component registers its slot right after declaring it, with PEBBLE_CLASS_SLOT:
//
//   class Toast : public engine::Component {
//     public:
//       static inline engine::Ref<Toast> Instance;
//       PEBBLE_CLASS_SLOT(Instance);
//       static inline bool muted = false;
//       PEBBLE_CLASS_SLOT(muted);
//   };
//
// The reset puts a copy of the value the slot held when it was registered (its initialiser) back;
// an engine::Event is cleared instead. State a copy cannot put back (an atomic, a value behind a
// lock, a device stand-in of the platform) registers its reset with ClassSlotReset. Values that are
// set once at start-up and meant to stay (a table of handlers) are not slots; the services of a run
// belong to its world (engine/Services.h), not to a slot.

#include <concepts>
#include <functional>
#include <utility>

namespace engine {

namespace detail {
void RegisterClassSlot(std::function<void()> reset);
}

// Puts every registered class-wide slot back to its first value.
void ResetClassSlots();

// Registers `slot` for ResetClassSlots when it is constructed; see PEBBLE_CLASS_SLOT.
class ClassSlot {
  public:
    template <class T>
    explicit ClassSlot(T& slot) {
        if constexpr (requires { slot.Clear(); }) {
            detail::RegisterClassSlot([&slot] { slot.Clear(); });
        } else {
            detail::RegisterClassSlot([&slot, first = slot] { slot = first; });
        }
    }
};

// Registers `reset` for ResetClassSlots when it is constructed (at namespace scope, in the file that
// owns the state).
class ClassSlotReset {
  public:
    explicit ClassSlotReset(std::function<void()> reset) { detail::RegisterClassSlot(std::move(reset)); }
};

}  // namespace engine

// Declares, next to the class-wide slot `name`, the registration that resets it. Put it right
// after the slot's declaration so the slot is initialised first.
#define PEBBLE_CLASS_SLOT(name)                                \
    static inline const ::engine::ClassSlot name##ClassSlot_ { \
        name                                                   \
    }
