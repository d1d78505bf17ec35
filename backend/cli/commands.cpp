/*
 * Reads the command line, builds the settings and runs the chosen command, whose result becomes
 * the exit code. The verify-run and settings commands are answered before options are parsed; the
 * others need valid options and settings first. Serving runs on the calling thread beside two
 * helpers, one for the periodic background jobs and one that waits for a stop signal. The helpers
 * borrow the locals of Serve, so both are joined before it returns.
 */
#include "backend/cli/commands.h"

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <thread>

#include "backend/api/api.h"
#include "backend/cli/admin.h"
#include "backend/cli/verify_run.h"
#include "backend/core/log.h"
#include "backend/functions/retention.h"
#include "backend/functions/tournaments.h"
#include "backend/http/http_server.h"

namespace pebble {
namespace {

const char* kHelp =
    "pebble-backend: the Pebble Legion game backend\n"
    "\n"
    "usage:\n"
    "  pebble-backend serve   [--config FILE] [--host ADDR] [--port N] [--db URL] [--title-id ID]\n"
    "                         [--durability normal|full] [--threads N]\n"
    "  pebble-backend migrate [--config FILE] [--db URL]\n"
    "  pebble-backend admin player PLAYER_ID [--config FILE] [--db URL]\n"
    "  pebble-backend admin runs PLAYER_ID [--config FILE] [--db URL]   (the player's runs and verdicts)\n"
    "  pebble-backend admin credit PLAYER_ID --currency PT|PMO --amount N --reason TEXT [--config FILE] "
    "[--db URL]\n"
    "  pebble-backend admin seed-board BOARD --players N [--seed S] [--config FILE] [--db URL]\n"
    "  pebble-backend settings --markdown   (the table of every setting, as docs/backend.md shows it)\n"
    "  pebble-backend verify-run   (reads one run log on stdin, writes its replayed outcome as JSON;\n"
    "                               the server runs it for every run a player sends)\n"
    "  pebble-backend --help\n"
    "\n"
    "--db is sqlite:PATH (default sqlite:pebble-backend.db) or postgresql://USER@HOST:PORT/DB.\n"
    "Without --config the server runs with the local-play defaults: 127.0.0.1:8787, sandbox services on.\n"
    "Flags override the settings file. See docs/backend.md for every setting.\n"
    "admin seed-board is for load tests and benchmarks only: it adds N synthetic players (devices\n"
    "seed-S-0 .. seed-S-(N-1)) with random scores to the board's current period.\n";

// Flag names are stored without their dashes, and a flag given twice keeps its last value.
struct Options {
    std::vector<std::string> positional;
    std::map<std::string, std::string> flags;
};

// Splits the arguments from index `from` on into flags and positionals. Both "--name=value" and
// "--name value" are accepted; an argument with a single dash counts as positional.
Result<Options> ParseOptions(const std::vector<std::string>& args, size_t from) {
    Options o;
    for (size_t i = from; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.rfind("--", 0) == 0) {
            const auto eq = a.find('=');
            if (eq != std::string::npos) {
                // For "--port=80" the equals sign is at 6, so the name is the 4 characters from 2,
                // "port", and the value is "80". An empty value after the sign is kept.
                o.flags[a.substr(2, eq - 2)] = a.substr(eq + 1);
            } else if (i + 1 < args.size()) {
                // The next argument is taken as the value whatever it starts with, so "--amount
                // -5" works. The increment keeps it from being read again as a positional.
                o.flags[a.substr(2)] = args[++i];
            } else {
                return Fail(ErrorCode::BadRequest, "flag " + a + " needs a value");
            }
        } else {
            o.positional.push_back(a);
        }
    }
    return o;
}

// Layers the settings: defaults, then the file, then the flags, then ApplyEnvironment. The first
// problem met ends it with BadRequest or the file's own error.
Result<Settings> SettingsFrom(const Options& o) {
    Settings s;
    if (auto it = o.flags.find("config"); it != o.flags.end()) {
        PEBBLE_TRY(loaded, LoadSettingsFile(it->second));
        // The file replaces the whole struct, so it has to be loaded before any flag is applied.
        // That way the flags win wherever --config stands on the command line.
        s = *loaded;
    }
    try {
        for (const auto& [k, v] : o.flags) {
            if (k == "config")
                continue;
            if (k == "host")
                s.host = v;
            else if (k == "port")
                s.port = std::stoi(v);
            else if (k == "db")
                s.db = v;
            else if (k == "title-id")
                s.title_id = v;
            else if (k == "threads")
                s.threads = std::stoi(v);
            else if (k == "durability") {
                if (v != "normal" && v != "full")
                    return Fail(ErrorCode::BadRequest, "--durability is normal or full");
                s.durability_full = v == "full";
            } else if (k == "currency" || k == "amount" || k == "reason" || k == "players" || k == "seed") {
                // These are let through here and read by RunAdmin from the raw flags. A new admin
                // flag has to be added to this list, or it is refused as unknown.
                continue;  // admin credit, admin seed-board
            } else {
                return Fail(ErrorCode::BadRequest, "unknown flag --" + k);
            }
        }
    } catch (const std::exception&) {
        // std::stoi throws both for text without a number and for a number too large for int; both
        // end here.
        return Fail(ErrorCode::BadRequest, "a numeric flag has a value that is not a number");
    }
    // Port 0 is allowed; Serve logs the port that Bind returns, not the one asked for.
    if (s.port < 0 || s.port > 65535)
        return Fail(ErrorCode::BadRequest, "--port must be 0..65535");
    ApplyEnvironment(s);
    return s;
}

// Every connection is a file descriptor; the usual soft limit of 1024 would cap the server far
// below http.max_connections, so take what the hard limit allows.
void RaiseOpenFileLimit() {
    // Best effort: if either call fails, the server goes on with the limit it has.
    rlimit lim{};
    if (getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < lim.rlim_max) {
        lim.rlim_cur = lim.rlim_max;
        setrlimit(RLIMIT_NOFILE, &lim);
    }
}

// Runs the server until it stops. Returns 1 when the services or the socket cannot be set up, and
// 0 after an orderly stop.
int Serve(const Settings& settings) {
    RaiseOpenFileLimit();
    // Signals go to one waiting thread, so every worker thread runs undisturbed.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    // Has to come before any thread is started, since new threads inherit this mask. A thread with
    // SIGTERM unblocked could receive it, and its default action ends the whole process without
    // the shutdown below.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);

    SystemClock clock;
    auto services = Services::Create(settings, clock);
    if (!services) {
        std::fprintf(stderr, "pebble-backend: %s\n", services.error().message.c_str());
        return 1;
    }
    // The api uses the services and the server uses the api, so they are declared in this order
    // and destroyed in reverse.
    Api api(**services);
    HttpServer server(api, settings);
    auto port = server.Bind(settings.host, settings.port);
    if (!port) {
        std::fprintf(stderr, "pebble-backend: %s\n", port.error().message.c_str());
        return 1;
    }
    Log::Info("pebble-backend listening on " + settings.host + ":" + std::to_string(*port) + " title " +
              settings.title_id + (settings.sandbox ? " (sandbox services on)" : ""));

    std::mutex m;
    std::condition_variable cv;
    bool stopping = false;
    // The first pass runs at once, later ones tournament_check_seconds after the previous pass has
    // finished.
    std::thread ticker([&] {
        // Pays the prizes of ended tournament periods and removes old rows; every server process may
        // do this, the store makes sure each prize is paid once.
        std::unique_lock lock(m);
        while (!stopping) {
            // The jobs run without the lock, so the shutdown can set the flag while one is still
            // working.
            lock.unlock();
            SettleTournaments(**services, clock.NowMs());
            RetryPendingPayouts(**services);
            RunRetention(**services, clock.NowMs());
            lock.lock();
            // The predicate is checked before sleeping and after each wakeup, so a stop announced
            // during the jobs is not missed and a spurious wakeup does not start a pass early.
            cv.wait_for(lock, std::chrono::seconds(settings.tournament_check_seconds),
                        [&] { return stopping; });
        }
    });
    std::thread signals([&] {
        int sig = 0;
        // Takes one blocked signal off the queue as an ordinary return value, so logging and Stop
        // run in a normal thread and not in a signal handler, where few calls are allowed.
        sigwait(&set, &sig);
        Log::Info(std::string("received ") + (sig == SIGTERM ? "SIGTERM" : "SIGINT") + ", stopping");
        server.Stop();
    });
    server.Run();
    // The background jobs may be waiting on a payout service; what they leave pending is sent again
    // by the next process.
    api.CancelOutsideCalls();
    {
        // Setting the flag under the mutex closes the gap between the ticker's check and its
        // sleep; without it the notify could fall in between and the join would last a whole
        // interval.
        std::lock_guard lock(m);
        stopping = true;
    }
    cv.notify_all();
    // Waits for a pass that is under way, because the ticker still uses the services and the
    // clock.
    ticker.join();
    // Run returned because of a signal, or because the socket failed; wake the signal thread either way.
    // It waits in sigwait for this signal, which therefore ends nothing.
    pthread_kill(signals.native_handle(), SIGTERM);  // NOLINT(bugprone-bad-signal-to-kill-thread)
    // A std::thread destroyed while still joinable terminates the process.
    signals.join();
    Log::Info("pebble-backend stopped");
    return 0;
}

}  // namespace

// Dispatches on args[1]. Code 2 means the call itself was wrong, 1 that a migration or server
// start failed; admin and verify-run return their own codes.
int RunCommandLine(const std::vector<std::string>& args) {
    if (args.size() < 2 || args[1] == "--help" || args[1] == "-h" || args[1] == "help") {
        std::fputs(kHelp, stdout);
        // A call without a command prints the same help but counts as a usage error.
        return args.size() < 2 ? 2 : 0;
    }
    const std::string& cmd = args[1];
    // Runs before any option or settings handling, so a replay depends on neither a settings file
    // nor the flags.
    if (cmd == "verify-run") {
        return VerifyRunCommand();
    }
    if (cmd == "settings") {
        if (args.size() == 3 && args[2] == "--markdown") {
            std::fputs(SettingsMarkdown().c_str(), stdout);
            return 0;
        }
        std::fputs("usage: pebble-backend settings --markdown\n", stderr);
        return 2;
    }
    auto opts = ParseOptions(args, 2);
    if (!opts) {
        std::fprintf(stderr, "pebble-backend: %s\n", opts.error().message.c_str());
        return 2;
    }
    if (opts->flags.count("help")) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    auto settings = SettingsFrom(*opts);
    if (!settings) {
        std::fprintf(stderr, "pebble-backend: %s\n", settings.error().message.c_str());
        return 2;
    }
    if (cmd == "serve")
        return Serve(*settings);
    if (cmd == "migrate") {
        auto db = OpenDatabase(settings->db, settings->durability_full, 1);
        if (!db) {
            std::fprintf(stderr, "pebble-backend: %s\n", db.error().message.c_str());
            return 1;
        }
        Status st = Migrate(**db);
        if (!st) {
            std::fprintf(stderr, "pebble-backend: %s\n", st.error().message.c_str());
            return 1;
        }
        std::puts("schema is up to date");
        return 0;
    }
    // Admin gets the raw positionals and flags as well, since its own flags are not part of the
    // settings.
    if (cmd == "admin")
        return RunAdmin(*settings, opts->positional, opts->flags, std::cout, std::cerr);
    // Reached only after options and settings were accepted, so a bad flag is reported before an
    // unknown command.
    std::fprintf(stderr, "pebble-backend: unknown command '%s' (try --help)\n", cmd.c_str());
    return 2;
}

}  // namespace pebble
