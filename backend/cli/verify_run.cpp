#include "backend/cli/verify_run.h"

#include <iostream>

#include "content/LevelReplay.h"
#include "engine/Log.h"

namespace pebble {

int VerifyRunCommand() {
    // The level's own log lines are the game's; the verdict on stdout is all the server reads.
    engine::Log::SetQuiet(true);
    engine::Log::SetStderrLevel(engine::LogLevel::Error);
    return content::RunVerifier(std::cin, std::cout);
}

}  // namespace pebble
