/*
 * Takes links and focus changes from any thread and hands them to the attached world, or keeps
 * them in order until there is one. Raise then tells the subscribers.
 */
#include "platform/DeviceEvents.h"

#include "engine/World.h"

namespace platform {

std::string DeviceEvents::launchUrl() const {
    std::lock_guard lock(mutex_);
    return launchUrl_;
}

void DeviceEvents::SetLaunchUrl(const std::string& url) {
    std::lock_guard lock(mutex_);
    launchUrl_ = url;
}

void DeviceEvents::DeliverDeepLink(const std::string& url) {
    Queue({true, url, false});
}

void DeviceEvents::DeliverFocus(bool focused) {
    Queue({false, {}, focused});
}

void DeviceEvents::Queue(Pending p) {
    std::lock_guard lock(mutex_);
    if (!world_) {
        waiting_.push_back(std::move(p));
        return;
    }
    // The event is copied into the callback, but `this` is not, so this object must outlive what
    // it has posted.
    world_->Post([this, p] { Raise(p); });
}

void DeviceEvents::Raise(const Pending& p) {
    if (p.isLink) {
        deepLinkActivated.Invoke(p.url);
    } else {
        focusChanged.Invoke(p.focused);
    }
}

void DeviceEvents::AttachTo(engine::World* world) {
    std::lock_guard lock(mutex_);
    world_ = world;
    if (!world_) {
        return;
    }
    // Posted under the lock, so a new event cannot overtake the waiting ones.
    for (Pending& p : waiting_) {
        world_->Post([this, p] { Raise(p); });
    }
    waiting_.clear();
}

void DeviceEvents::Reset() {
    std::lock_guard lock(mutex_);
    launchUrl_.clear();
    waiting_.clear();
    deepLinkActivated.Clear();
    focusChanged.Clear();
}

}  // namespace platform
