#pragma once
// The services of one run, one of each type (the stored settings, the settings file, the HTTP and
// backend clients, ads, device events, notifications, the rewards' settings and link), reached
// through the world the components live in:
//
//   world().services().Get<platform::Prefs>().GetInt("Levels")
//
// The run's set-up (or a test's fixture) owns the services and provides them to its world; the
// world only points at them, so a fresh world starts with none and no state carries over between
// runs or tests. The engine knows none of these types: it keeps one pointer per type.

#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include "engine/Assert.h"

namespace engine {

class Services {
  public:
    // `service` is reached as T until it is withdrawn or replaced; it must outlive that.
    template <class T>
    void Provide(T& service) {
        slots_[typeid(T)] = const_cast<void*>(static_cast<const void*>(&service));
    }
    // Withdraws T if `service` is the one provided (a later provider's service stays).
    template <class T>
    void Withdraw(const T& service) {
        auto it = slots_.find(typeid(T));
        if (it != slots_.end() && it->second == &service) {
            slots_.erase(it);
        }
    }
    // The service, or nullptr when the run has none (offline, or a test that does not need it).
    template <class T>
    T* Find() const {
        auto it = slots_.find(typeid(T));
        return it == slots_.end() ? nullptr : static_cast<T*>(it->second);
    }
    // A service every run has: its absence is a fault of the set-up.
    template <class T>
    T& Get() const {
        T* service = Find<T>();
        PEBBLE_ASSERT(service != nullptr, typeid(T).name());
        return *service;
    }

  private:
    std::unordered_map<std::type_index, void*> slots_;
};

}  // namespace engine
