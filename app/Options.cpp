/*
 * Turns the command line into an Options, or into one message saying what is wrong. ParseOptions
 * takes the words from left to right and tries each as a lone flag, as an option from the value
 * table, as --autoplay, and then as the subcommand or one of its words. The readers share one
 * convention, an empty Problem for success, and the first problem ends the parse. Rules between
 * options wait until all the words are read, so the options may come in any order.
 */
#include "app/Options.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <type_traits>

namespace app {

// Kept by hand beside kFlags, kValueOptions and ReadAutoplay: a new option has to be entered here
// as well to show up in the help.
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

// What is wrong with an option, or nothing.
using Problem = std::optional<std::string>;

// The whole text must be the number: "12x", " 12", "+12" and "" are refused, as is a value too
// large for T. "12x" still leaves 12 in *out, so the result counts only when this returns true.
template <class T>
bool ParseNumber(const std::string& text, T* out) {
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, *out);
    return ec == std::errc() && ptr == end;
}

// The options that stand alone; true when `a` is one of them.
bool ReadFlag(const std::string& a, Options& o) {
    // Pairs a word with the bool it sets, so a new flag is one more entry; --help and -h share a
    // member.
    static const std::pair<const char*, bool Options::*> kFlags[] = {
        {"--headless", &Options::headless}, {"--help", &Options::help}, {"-h", &Options::help},
        {"--ui-audit", &Options::uiAudit},  {"--json", &Options::json}, {"--verbose", &Options::verbose},
    };
    for (const auto& [name, member] : kFlags) {
        if (a == name) {
            o.*member = true;
            return true;
        }
    }
    return false;
}

Problem ReadWindow(const std::string& v, Options& o) {
    int w = 0, h = 0;
    char x = 0, rest = 0;
    // The fourth conversion catches trailing text: "1280x720" gives exactly 3, "1280x720p" gives 4
    // and "1280" gives 1. The size limits then rule out negative numbers too.
    if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &rest) != 3 || x != 'x' || w < 320 || h < 240 ||
        w > 7680 || h > 4320) {
        return "--window needs WIDTHxHEIGHT (320x240 to 7680x4320), not \"" + v + "\"";
    }
    o.windowWidth = w;
    o.windowHeight = h;
    return std::nullopt;
}

// Looks at the scheme alone; the rest of the address is kept as typed.
Problem ReadBackend(const std::string& v, Options& o) {
    if (!v.starts_with("http://") && !v.starts_with("https://")) {
        return "--backend needs an http:// or https:// address, not \"" + v + "\"";
    }
    o.backend = v;
    return std::nullopt;
}

Problem ReadClick(const std::string& v, Options& o) {
    // The last '@' divides the value, so a name may contain one: "A@B@30" presses "A@B" before
    // frame 30.
    const std::size_t at = v.rfind('@');
    int64_t frame = 0;
    if (at == std::string::npos || at == 0 || !ParseNumber(v.substr(at + 1), &frame) || frame < 0) {
        return "--click needs NAME@FRAME, not \"" + v + "\"";
    }
    // The empty third field marks a press; ReadType puts its text there.
    o.clicks.push_back({v.substr(0, at), frame, std::nullopt});
    return std::nullopt;
}

Problem ReadType(const std::string& v, Options& o) {
    // The first '=' is found before any '@' is looked for, so TEXT may contain both:
    // "Field@5=a@b=c" types "a@b=c" into "Field" before frame 5. A name therefore cannot contain
    // '='.
    const std::size_t eq = v.find('=');
    // Without an '=' this takes the whole value, which the test below refuses before eq + 1 is
    // used.
    const std::string target = v.substr(0, eq);
    const std::size_t at = target.rfind('@');
    int64_t frame = 0;
    if (eq == std::string::npos || at == std::string::npos || at == 0 ||
        !ParseNumber(target.substr(at + 1), &frame) || frame < 0) {
        return "--type needs NAME@FRAME=TEXT, not \"" + v + "\"";
    }
    // An empty TEXT is accepted and stays distinct from a press, since the field then holds "" and
    // not nothing.
    o.clicks.push_back({target.substr(0, at), frame, v.substr(eq + 1)});
    return std::nullopt;
}

// The options that take the next word as their value.
struct ValueOption {
    const char* name;
    // Receives its own row, so one reader can serve several options and still name the right one
    // in a refusal.
    Problem (*read)(const ValueOption& option, const std::string& value, Options& o);
    // Must be set in the rows that use ReadNumber, which puts it into its message; the other
    // readers do not look at it.
    const char* wants;  // for a number: what it must be, in the refusal
};

// A number, not negative (and finite), kept in `member`.
template <class T, auto member>
Problem ReadNumber(const ValueOption& option, const std::string& v, Options& o) {
    T n = 0;
    bool ok = ParseNumber(v, &n);
    // "inf" and "nan" parse as floating-point numbers. NaN fails n >= 0, but infinity passes it
    // and needs isfinite. An unsigned T needs no test, as from_chars takes no minus sign for it.
    if constexpr (std::is_floating_point_v<T>) {
        ok = ok && n >= 0 && std::isfinite(n);
    } else if constexpr (std::is_signed_v<T>) {
        ok = ok && n >= 0;
    }
    if (!ok) {
        return std::string(option.name) + " needs " + option.wants + ", not \"" + v + "\"";
    }
    o.*member = n;
    return std::nullopt;
}

// An option whose value is kept as it is.
template <auto member>
Problem ReadText(const ValueOption&, const std::string& v, Options& o) {
    o.*member = v;
    return std::nullopt;
}

// The others read their value with a rule of their own.
template <Problem (*read)(const std::string& value, Options& o)>
Problem ReadOwn(const ValueOption&, const std::string& v, Options& o) {
    // The rule is a template argument, so each use becomes a plain function that fits the table's
    // pointer.
    return read(v, o);
}

// The number type sets the range as well: --levels is read as an int, so 3000000000 is refused,
// while --seed takes values up to 4294967295.
constexpr ValueOption kValueOptions[] = {
    {"--window", ReadOwn<ReadWindow>, nullptr},
    {"--seconds", ReadNumber<double, &Options::seconds>, "a number of seconds"},
    {"--frames", ReadNumber<int64_t, &Options::frames>, "a whole number"},
    {"--levels", ReadNumber<int, &Options::levels>, "a number of levels"},
    {"--seed", ReadNumber<uint32_t, &Options::seed>, "a whole number"},
    {"--backend", ReadOwn<ReadBackend>, nullptr},
    {"--click", ReadOwn<ReadClick>, nullptr},
    {"--type", ReadOwn<ReadType>, nullptr},
    {"--scene", ReadText<&Options::scene>, nullptr},
    {"--data-dir", ReadText<&Options::dataDir>, nullptr},
    {"--screenshot", ReadText<&Options::screenshot>, nullptr},
    {"--record", ReadText<&Options::record>, nullptr},
    {"--record-run", ReadText<&Options::recordRun>, nullptr},
    {"--open-url", ReadText<&Options::openUrl>, nullptr},
};

// The pointer refers to the constant table, so it stays valid; null means the word is not an
// option with a value.
const ValueOption* FindValueOption(const std::string& a) {
    for (const ValueOption& option : kValueOptions) {
        if (a == option.name) {
            return &option;
        }
    }
    return nullptr;
}

// --autoplay, or --autoplay=MODE.
Problem ReadAutoplay(const std::string& a, Options& o) {
    // The bare form means steer; it has to be handled first, as the text is too short for the
    // substr below.
    if (a == "--autoplay") {
        o.autoplay = "steer";
        return std::nullopt;
    }
    // 11 is the length of "--autoplay=". With nothing after it the mode is empty and is refused
    // like an unknown one.
    std::string mode = a.substr(11);
    if (mode != "steer" && mode != "idle" && mode != "chests" && mode != "noboxes" && mode != "human" &&
        mode != "economy") {
        return "--autoplay takes steer, idle, chests, noboxes, human or economy, not \"" + mode + "\"";
    }
    o.autoplay = mode;
    return std::nullopt;
}

// What only goes with another option, checked for a run of the game once every option is read.
Problem CheckCombinations(const Options& o) {
    // When both are given without --autoplay, the message names --levels.
    if ((o.levels || o.json) && !o.autoplay) {
        return std::string(o.levels ? "--levels" : "--json") + " goes with --autoplay";
    }
    // ReadNumber lets 0 through because it cannot know the pilot's mode. By this check autoplay is
    // known to be set, and economy is the one mode that accepts 0.
    if (o.levels && *o.levels == 0 && o.autoplay != "economy") {
        return "--levels needs a number of levels, not \"0\" (0 goes with --autoplay=economy)";
    }
    if (o.screenshot && o.headless) {
        return "--screenshot draws in the window: it cannot go with --headless";
    }
    if (o.record && o.headless) {
        return "--record draws in the window: it cannot go with --headless";
    }
    return std::nullopt;
}

}  // namespace

// *error is written on failure alone. On success the caller still has to look at help and command,
// which are only recorded here.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string* error) {
    Options o;
    auto fail = [&](const std::string& message) -> std::optional<Options> {
        *error = message;
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        Problem problem;
        // Known options are tried before the subcommand's words, so they count on either side of
        // it: "replay FILE --json" sets json and leaves FILE as the one command argument.
        if (ReadFlag(a, o)) {
            continue;
        } else if (const ValueOption* option = FindValueOption(a)) {
            if (i + 1 >= args.size()) {
                return fail(std::string(option->name) + " needs a value");
            }
            // The next word is taken whatever it looks like: "--scene --json" asks for a scene
            // called "--json". Stepping past it also keeps a value such as a directory from being
            // read as the subcommand.
            problem = option->read(*option, args[++i], o);
        } else if (a == "--autoplay" || a.starts_with("--autoplay=")) {
            problem = ReadAutoplay(a, o);
        } else if (o.command.empty() && !a.starts_with("-")) {
            // The first bare word is the subcommand, whichever options come before it.
            o.command = a;
        } else if (!o.command.empty()) {
            // Words with a dash that this parser does not know land here too: "prefs set KEY 5
            // --int" passes on "set", "KEY", "5" and "--int". Ahead of the subcommand, the same
            // "--int" is an unknown option.
            o.commandArgs.push_back(a);  // the subcommand checks its own words
        } else {
            problem = "unknown option \"" + a + "\"";
        }
        if (problem) {
            return fail(*problem);
        }
    }
    // Skipped for a subcommand, where the rules do not fit: "replay FILE --json" is valid without
    // --autoplay.
    if (o.command.empty()) {
        if (Problem problem = CheckCombinations(o)) {
            return fail(*problem);
        }
    }
    return o;
}

}  // namespace app
