#include "app/Options.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace app {

const char* const kUsage =
    "usage: pebble [options]\n"
    "       pebble prefs list | get KEY | set KEY VALUE --int|--float|--text | delete KEY [--data-dir DIR]\n"
    "       pebble notifications [list] [--data-dir DIR]\n"
    "       pebble account [--data-dir DIR] [--backend URL]\n"
    "       pebble replay FILE [--json]   replay a saved run log headless; its outcome and figures\n"
    "       pebble account [--new-device] [--data-dir DIR] [--backend URL]\n"
    "options:\n"
    "  --headless            run the frames with no window\n"
    "  --seconds S           stop after S seconds of game time\n"
    "  --frames N            stop after N frames\n"
    "  --scene NAME          start in scene NAME instead of the first one\n"
    "  --data-dir DIR        stored settings, log and analytics (default $XDG_DATA_HOME/pebble-legion)\n"
    "  --seed N              seed of the game's random source (default 1)\n"
    "  --autoplay[=MODE]     the pilot plays: steer (default), idle, chests, noboxes, human; economy first\n"
    "                        spins the wheel, takes a follow reward and withdraws in the main menu\n"
    "  --levels N            with --autoplay: play N levels, then exit (economy: 0 plays none)\n"
    "  --open-url URL        hand URL to the running game (a deep link), or start the game with it\n"
    "  --json                with --autoplay: one JSON object per level\n"
    "  --screenshot FILE     render --frames N frames (default 1) in the window, save the last as PNG\n"
    "  --backend URL         use the pebble-backend at URL (default: the settings, else a built-in one)\n"
    "  --record FILE         render --frames N frames in the window, save them as an animated GIF\n"
    "  --click NAME@FRAME    in the window, press the button called NAME before frame FRAME\n"
    "  --type NAME@FRAME=TEXT  in the window, type TEXT into the input field called NAME before\n"
    "                        frame FRAME\n"
    "  --record-run FILE     save the log of each level run that reaches a result to FILE (for replay)\n"
    "  --window WxH          the window's size (default 1280x720)\n"
    "  --ui-audit            check the layout of every menu panel and level page at 1280x720, 1920x1080,\n"
    "                        1024x768 and 2560x1080; one line per fault, exit 1 on any\n"
    "  --verbose             echo every log line on stderr (they always go to pebble.log)\n"
    "  --help                this text\n";

namespace {

template <class T>
bool ParseNumber(const std::string& text, T* out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *out);
    return ec == std::errc() && ptr == end;
}

}  // namespace

std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error) {
    Options o;
    auto fail = [&](const std::string& message) -> std::optional<Options> {
        *error = message;
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](const char* name) -> const std::string* {
            if (i + 1 >= args.size()) {
                *error = std::string(name) + " needs a value";
                return nullptr;
            }
            return &args[++i];
        };
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--window") {
            const std::string* v = value("--window");
            int w = 0, h = 0;
            char x = 0, rest = 0;
            if (!v || std::sscanf(v->c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' || w < 320 ||
                h < 240 || w > 7680 || h > 4320) {
                return fail(v ? "--window needs WIDTHxHEIGHT (320x240 to 7680x4320), not \"" + *v + "\""
                              : *error);
            }
            o.windowWidth = w;
            o.windowHeight = h;
        } else if (a == "--ui-audit") {
            o.uiAudit = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--verbose") {
            o.verbose = true;
        } else if (a == "--seconds") {
            const std::string* v = value("--seconds");
            double s = 0;
            if (!v || !ParseNumber(*v, &s) || !(s >= 0) || !std::isfinite(s)) {
                return fail(v ? "--seconds needs a number of seconds, not \"" + *v + "\"" : *error);
            }
            o.seconds = s;
        } else if (a == "--frames") {
            const std::string* v = value("--frames");
            int64_t n = 0;
            if (!v || !ParseNumber(*v, &n) || n < 0) {
                return fail(v ? "--frames needs a whole number, not \"" + *v + "\"" : *error);
            }
            o.frames = n;
        } else if (a == "--levels") {
            const std::string* v = value("--levels");
            int n = 0;
            if (!v || !ParseNumber(*v, &n) || n < 0) {
                return fail(v ? "--levels needs a number of levels, not \"" + *v + "\"" : *error);
            }
            o.levels = n;
        } else if (a == "--seed") {
            const std::string* v = value("--seed");
            uint32_t n = 0;
            if (!v || !ParseNumber(*v, &n)) {
                return fail(v ? "--seed needs a whole number, not \"" + *v + "\"" : *error);
            }
            o.seed = n;
        } else if (a == "--scene") {
            const std::string* v = value("--scene");
            if (!v) {
                return std::nullopt;
            }
            o.scene = *v;
        } else if (a == "--data-dir") {
            const std::string* v = value("--data-dir");
            if (!v) {
                return std::nullopt;
            }
            o.dataDir = *v;
        } else if (a == "--backend") {
            const std::string* v = value("--backend");
            if (!v) {
                return std::nullopt;
            }
            if (!v->starts_with("http://") && !v->starts_with("https://")) {
                return fail("--backend needs an http:// or https:// address, not \"" + *v + "\"");
            }
            o.backend = *v;
        } else if (a == "--screenshot") {
            const std::string* v = value("--screenshot");
            if (!v) {
                return std::nullopt;
            }
            o.screenshot = *v;
        } else if (a == "--record") {
            const std::string* v = value("--record");
            if (!v) {
                return std::nullopt;
            }
            o.record = *v;
        } else if (a == "--record-run") {
            const std::string* v = value("--record-run");
            if (!v) {
                return std::nullopt;
            }
            o.recordRun = *v;
        } else if (a == "--click") {
            const std::string* v = value("--click");
            if (!v) {
                return std::nullopt;
            }
            const std::size_t at = v->rfind('@');
            int64_t frame = 0;
            if (at == std::string::npos || at == 0 || !ParseNumber(v->substr(at + 1), &frame) || frame < 0) {
                return fail("--click needs NAME@FRAME, not \"" + *v + "\"");
            }
            o.clicks.push_back({v->substr(0, at), frame, std::nullopt});
        } else if (a == "--type") {
            const std::string* v = value("--type");
            if (!v) {
                return std::nullopt;
            }
            const std::size_t eq = v->find('=');
            const std::string target = v->substr(0, eq);
            const std::size_t at = target.rfind('@');
            int64_t frame = 0;
            if (eq == std::string::npos || at == std::string::npos || at == 0 ||
                !ParseNumber(target.substr(at + 1), &frame) || frame < 0) {
                return fail("--type needs NAME@FRAME=TEXT, not \"" + *v + "\"");
            }
            o.clicks.push_back({target.substr(0, at), frame, v->substr(eq + 1)});
        } else if (a == "--open-url") {
            const std::string* v = value("--open-url");
            if (!v) {
                return std::nullopt;
            }
            o.openUrl = *v;
        } else if (a == "--autoplay") {
            o.autoplay = "steer";
        } else if (a.rfind("--autoplay=", 0) == 0) {
            std::string mode = a.substr(11);
            if (mode != "steer" && mode != "idle" && mode != "chests" && mode != "noboxes" &&
                mode != "human" && mode != "economy") {
                return fail("--autoplay takes steer, idle, chests, noboxes, human or economy, not \"" + mode +
                            "\"");
            }
            o.autoplay = mode;
        } else if (o.command.empty() && !a.starts_with("-")) {
            // The first bare word is the subcommand, whichever options come before it.
            o.command = a;
        } else if (!o.command.empty()) {
            o.commandArgs.push_back(a);  // the subcommand checks its own words
        } else {
            return fail("unknown option \"" + a + "\"");
        }
    }
    if (o.command.empty()) {
        if ((o.levels || o.json) && !o.autoplay) {
            return fail(std::string(o.levels ? "--levels" : "--json") + " goes with --autoplay");
        }
        if (o.levels && *o.levels == 0 && o.autoplay != "economy") {
            return fail("--levels needs a number of levels, not \"0\" (0 goes with --autoplay=economy)");
        }
        if (o.screenshot && o.headless) {
            return fail("--screenshot draws in the window: it cannot go with --headless");
        }
        if (o.record && o.headless) {
            return fail("--record draws in the window: it cannot go with --headless");
        }
    }
    return o;
}

}  // namespace app
