#pragma once
// What a completed rewarded ad pays, by the kind pending under "RewardCallback". The ad glue only
// looks a kind up here; the code that knows the page receiving a kind registers its handler, so the
// ad code names no page.
//
//   [[maybe_unused]] const bool registered = RewardedKinds::Register(HomeScreen::kRewardKeys,
//       [](engine::World& world) { ... return paid; });
//
// A handler returns false when its page is not in the scene: the kind then stays pending.

#include <cstdint>
#include <functional>

namespace engine {
class World;
}

class RewardedKinds {
  public:
    using Handler = std::function<bool(engine::World&)>;

    // Registers the handler of `kind` (once per kind, at start-up); returns true so it can initialise
    // a namespace-scope constant.
    static bool Register(int32_t kind, Handler handler);
    // Runs the handler of `kind`; false when there is none or it did not pay.
    static bool Pay(int32_t kind, engine::World& world);
};
