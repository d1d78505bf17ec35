#pragma once
// Device events the game reacts to: the address the game was started with (its launch URL), deep
// links that arrive while it runs, and the window gaining or losing focus. Events are queued to
// the world and raised on the main thread in the next frame, never from inside the caller.

#include <mutex>
#include <string>
#include <vector>

#include "engine/Event.h"

namespace engine {
class World;
}

namespace platform {

class DeviceEvents {
  public:
    // Empty unless the game was started through a link.
    std::string launchUrl() const;
    void SetLaunchUrl(const std::string& url);

    // Raised once per address that arrives while the game runs (main thread).
    engine::Event<const std::string&> deepLinkActivated;
    // Raised with true when the app gains focus and false when it loses it (main thread).
    engine::Event<bool> focusChanged;

    // Any thread: queued to the attached world; kept until one is attached.
    void DeliverDeepLink(const std::string& url);
    void DeliverFocus(bool focused);

    // The world whose frames raise the events; nullptr detaches (what is queued then waits).
    void AttachTo(engine::World* world);
    // Forgets the launch URL, pending events and subscribers (tests, and the end of a run).
    void Reset();

  private:
    struct Pending {
        bool isLink;
        std::string url;
        bool focused;
    };
    void Queue(Pending p);
    void Raise(const Pending& p);

    mutable std::mutex mutex_;
    engine::World* world_ = nullptr;
    std::string launchUrl_;
    std::vector<Pending> waiting_;
};

}  // namespace platform
