#pragma once
// Multicast events: subscribers are called in the order they subscribed, duplicates included.
// A subscription made by a component belongs to it: once the component is freed it is never called.

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Ref.h"

namespace engine {

template <class... Args>
class Event {
  public:
    // Subscribes `method` of `owner`; the same pair may be added more than once.
    template <class C>
    void Add(C* owner, void (C::*method)(Args...)) {
        subs_.push_back({owner->life(), true, KeyOf(owner, method),
                         [owner, method](Args... a) { (owner->*method)(a...); }});
    }
    // Removes the most recent subscription of that pair, as unsubscribing one of several duplicates should.
    template <class C>
    void Remove(C* owner, void (C::*method)(Args...)) {
        Key key = KeyOf(owner, method);
        for (auto it = subs_.rbegin(); it != subs_.rend(); ++it) {
            if (it->owned && it->key == key) {
                subs_.erase(std::next(it).base());
                return;
            }
        }
    }
    // A free-standing subscriber (not tied to a component); returns an id for RemoveById.
    int Add(std::function<void(Args...)> fn) {
        Key key{};
        int id = ++nextId_;
        std::memcpy(key.data(), &id, sizeof id);
        subs_.push_back({nullptr, false, key, std::move(fn)});
        return id;
    }
    void RemoveById(int id) {
        Key key{};
        std::memcpy(key.data(), &id, sizeof id);
        std::erase_if(subs_, [&](const Sub& s) { return !s.owned && s.key == key; });
    }

    // Calls every subscriber present when the call starts; subscribers added meanwhile wait for the next one.
    void Invoke(Args... args) {
        std::vector<Sub> snapshot = subs_;
        for (const Sub& s : snapshot) {
            if (s.owned && !s.ownerLife->callable()) {
                continue;
            }
            s.fn(args...);
        }
        std::erase_if(subs_, [](const Sub& s) { return s.owned && !s.ownerLife->callable(); });
    }

    bool HasSubscribers() const {
        for (const Sub& s : subs_) {
            if (!s.owned || s.ownerLife->callable()) {
                return true;
            }
        }
        return false;
    }
    int SubscriberCount() const {
        int n = 0;
        for (const Sub& s : subs_) {
            n += (!s.owned || s.ownerLife->callable()) ? 1 : 0;
        }
        return n;
    }
    void Clear() { subs_.clear(); }

  private:
    using Key = std::array<unsigned char, sizeof(void*) + 2 * sizeof(void*)>;
    struct Sub {
        std::shared_ptr<Life> ownerLife;
        bool owned;
        Key key;
        std::function<void(Args...)> fn;
    };

    template <class C>
    static Key KeyOf(C* owner, void (C::*method)(Args...)) {
        static_assert(sizeof(method) <= 2 * sizeof(void*), "unexpected member pointer size");
        Key key{};
        const void* o = owner;
        std::memcpy(key.data(), &o, sizeof o);
        std::memcpy(key.data() + sizeof o, &method, sizeof method);
        return key;
    }

    std::vector<Sub> subs_;
    int nextId_ = 0;
};

}  // namespace engine
