#pragma once
// The options of `pebble`, parsed from the command line.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace app {

struct Options {
    bool headless = false;
    bool help = false;
    std::optional<double> seconds;
    std::optional<int64_t> frames;
    std::optional<std::string> scene;
    std::optional<std::filesystem::path> dataDir;
    uint32_t seed = 1;
    // --autoplay[=steer|idle|chests|noboxes|human|economy]
    std::optional<std::string> autoplay;
    std::optional<int> levels;
    bool json = false;
    // --window WxH: the window's size (default 1280x720).
    int windowWidth = 1280, windowHeight = 720;
    // --ui-audit: check the layout of every panel and page at every window size, then exit.
    bool uiAudit = false;
    // Every log line echoed on stderr (they always go to the log file).
    bool verbose = false;
    // --screenshot FILE: render in the window, write the last frame as PNG and exit.
    std::optional<std::filesystem::path> screenshot;
    // --open-url URL: hand URL to the running game, or start the game with it as the launch URL.
    std::optional<std::string> openUrl;
    // --backend URL: a running pebble-backend instead of the built-in one.
    std::optional<std::string> backend;
    // --record FILE: render --frames N frames in the window and write them as an animated GIF.
    std::optional<std::filesystem::path> record;
    // --record-run FILE: the log of each level run that reaches a result, written over FILE.
    std::optional<std::filesystem::path> recordRun;
    // --click NAME@FRAME: before frame FRAME (counted from 0) press the active button called NAME;
    // --type NAME@FRAME=TEXT: type TEXT into the active input field called NAME and end the edit.
    struct Click {
        std::string button;
        int64_t frame = 0;
        std::optional<std::string> typed;
    };
    std::vector<Click> clicks;
    // Frames of exactly 1/60 s in the window, drawn as fast as it draws them rather than paced to
    // the clock: a run repeats whatever the machine's speed or load (the window tests use it).
    bool fixedStep = false;
    // Drawn in the window at fixed frame steps for a picture or an animation.
    bool captures() const { return screenshot || record; }
    // The words after a subcommand ("prefs", "notifications"), with the options above taken out.
    std::string command;
    std::vector<std::string> commandArgs;
};

// Parses argv; on a bad option returns nullopt and sets *error.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error);

extern const char* const kUsage;

}  // namespace app
