#pragma once
// One fetch of the world-time service: GET the address, read {"datetime": ISO 8601 with offset}
// and return the moment on the device's local clock. Shared by TimeManger and DayChecker.

#include <memory>
#include <optional>
#include <string>

#include "engine/Routine.h"
#include "platform/DateTime.h"
#include "platform/HttpClient.h"

namespace engine {
class World;
}

namespace worldtime {

// A request in flight; `completion` is what a routine awaits.
struct Fetch {
    std::shared_ptr<platform::HttpCompletion> completion;
};

// Starts the GET on `world`'s HTTP client (nothing is started when it has none: the fetch then
// fails at once).
Fetch Start(const engine::World& world, const std::string& address);
// The moment, or nullopt after the error line "Failed to synchronize time with the server"
// (unreachable, HTTP error) or a warning (an answer without a readable datetime).
std::optional<platform::DateTime> Result(const Fetch& fetch);

}  // namespace worldtime
