#pragma once
// The pilot's economy tour (`--autoplay=economy`): once signed in, in the main menu and through
// its buttons as a player would, it spins the wheel once, takes one follow reward and withdraws.
// It stands in for the browser and the player on the sandbox's account-link page, handing the
// redirect back to the game as a deep link through the data directory's link socket (with
// PEBBLE_TOUR_BROWSER=external it leaves that to a real browser). One line per action on `out`.
//
// The tour is a routine of a surviving object, so it runs frame by frame in the window as well as
// headless; each wait is bounded in real time.

#include <filesystem>
#include <ostream>

#include "engine/Ref.h"
#include "engine/World.h"

namespace app {

class TourDriver;

class EconomyTour {
  public:
    EconomyTour(engine::World& world, const std::filesystem::path& dataDir, std::ostream& out);
    ~EconomyTour();
    EconomyTour(const EconomyTour&) = delete;
    EconomyTour& operator=(const EconomyTour&) = delete;

    bool done() const;
    // 0 when every step could be taken (a refusal by the server is a result, not a failure).
    int status() const;

  private:
    engine::World& world_;
    engine::Ref<TourDriver> driver_;
    mutable int lastStatus_ = 1;
};

// Steps the world until the tour is done (headless); returns its status.
int RunEconomyTourHeadless(engine::World& world, EconomyTour& tour);

}  // namespace app
