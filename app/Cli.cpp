#include "app/Cli.h"

#include <iostream>

#include "app/AccountCommand.h"
#include "app/DeepLinks.h"
#include "app/NotificationsCommand.h"
#include "app/Options.h"
#include "app/PrefsCommand.h"
#include "app/ReplayCommand.h"
#include "app/Runner.h"
#include "app/Session.h"
#include "app/UiAudit.h"
#include "content/LevelReplay.h"
#include "engine/Log.h"
#include "platform/DataDir.h"

namespace app {

int RunPebble(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    std::optional<Options> options = ParseOptions(args, &error);
    if (!options) {
        std::cerr << "pebble: " << error << "\n" << kUsage;
        return 2;
    }
    if (options->help && options->command.empty()) {
        std::cout << kUsage;
        return 0;
    }
    if (options->help) {
        options->commandArgs = {"--help"};  // the subcommand prints its own usage
    }
    // The terminal is for the person at it: the game's log lines go to pebble.log, and only
    // --verbose echoes them. Without a log file warnings and errors still reach stderr.
    engine::Log::SetStderrLevel(options->verbose ? engine::LogLevel::Info : engine::LogLevel::Warning);
    engine::Log::SetQuiet(!options->verbose);
    const std::filesystem::path dataDir = platform::ResolveDataDir(options->dataDir);
    if (options->command == "replay") {
        return RunReplayCommand(options->commandArgs, options->json, std::cout, std::cerr);
    }
    // The built-in backend replays a player's run in a process of its own: this one.
    if (options->command == "verify-run") {
        return content::RunVerifier(std::cin, std::cout);
    }
    if (options->command == "prefs") {
        return RunPrefsCommand(options->commandArgs, dataDir, std::cout, std::cerr);
    }
    if (options->command == "notifications") {
        return RunNotificationsCommand(options->commandArgs, dataDir, std::cout, std::cerr);
    }
    if (options->command == "account") {
        return RunAccountCommand(options->commandArgs, dataDir, options->backend, std::cout, std::cerr);
    }
    if (!options->command.empty()) {
        std::cerr << "pebble: unknown command \"" << options->command << "\"\n" << kUsage;
        return 2;
    }
    if (options->uiAudit) {
        return PrintUiAudit(std::cout);
    }
    if (options->openUrl) {
        if (std::optional<int> handedOver = HandOverOpenUrl(dataDir, *options->openUrl)) {
            return *handedOver;
        }
    }
    std::unique_ptr<Session> session = Session::Open(dataDir, &error);
    if (!session) {
        std::cerr << "pebble: " << error << "\n";
        return 1;
    }
    int status = RunGame(*options, *session);
    // The run is over, but what it changed is not all on disk: the player must not take it for a
    // clean run.
    if (std::optional<std::string> unsaved = session->UnsavedSettings()) {
        std::cerr << "pebble: " << *unsaved << "\n";
        status = status == 0 ? 1 : status;
    }
    return status;
}

}  // namespace app
