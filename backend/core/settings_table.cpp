// Every setting of the server, one row each. To add one: give Settings the field with its default
// (core/settings.h), then add a row here with one of the helpers below (Number, Text, Flag, Choice,
// TextList, or Custom for a value of its own shape), in the place it should have in the table. The
// loader then accepts it, refuses values outside its check, and `pebble-backend settings --markdown`
// writes its row; paste that output into docs/backend.md, which a test compares with these rows.
#include "backend/core/settings_table.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <tuple>
#include <type_traits>

namespace pebble {
namespace {

using nlohmann::json;

// A field of Settings, for reading (Settings&) and for showing the default (const Settings&).
#define FIELD(member) ([](auto& s) -> auto& { return s.member; })

// Gives each setting a row that can describe and read itself: its dotted name, the accepted values
// as text, a function that shows the default, and one that checks a JSON value and stores it. The
// helpers build both functions as closures over a getter for the field; settings with a shape of
// their own, such as the wheel, bring their own pair. A read function checks the whole value
// before it stores anything: it returns nullopt once the value is stored, or a message with the
// Settings left as it was. MakeKeys sets the order, and SettingKeys builds the rows once and
// shares them.
std::string Code(const std::string& text) {
    return "`" + text + "`";
}

// Shows a list as JSON, the form TextList reads: the texts a and b give ["a","b"], and an empty
// list gives [] rather than nothing.
std::string ListText(const std::vector<std::string>& list) {
    return Code(json(list).dump());
}

// The branch is chosen at compile time from T. std::to_string would print 0.5 as 0.500000, so
// floating values go through %g, which prints 0.5; whole numbers keep all their digits.
template <class T>
std::string NumberText(T v) {
    if constexpr (std::is_floating_point_v<T>) {
        // %g keeps six significant digits, so even the longest result, such as -1.79769e+308, fits
        // well within 32 bytes. It also means a floating default with more digits is shown
        // rounded.
        char buf[32];
        std::snprintf(buf, sizeof buf, "%g", v);
        return buf;
    } else {
        return std::to_string(v);
    }
}

template <class T, class Get>
SettingKey Number(std::string name, Get get, T lo, T hi, std::string meaning) {
    // An upper limit equal to T's largest value means "no limit" and is shown that way:
    // "runs.ttl_seconds" with 1 and kMax reads "≥ 1", while "port" with 0 and 65535 reads
    // "0–65535". The check still compares with hi in both cases.
    std::string values =
        hi == std::numeric_limits<T>::max() ? "≥ " + NumberText(lo) : NumberText(lo) + "–" + NumberText(hi);
    // The text of accepted values is copied here, not moved, because the read function below
    // captures it too and ends its refusals with it. The table and the error message therefore
    // state the same range.
    return {std::move(name), values, std::move(meaning),
            [get](const Settings& s) { return Code(NumberText(get(s))); },
            [get, lo, hi, values](const json& v, Settings& s) -> std::optional<std::string> {
                if constexpr (std::is_floating_point_v<T>) {
                    // The type test comes first because get throws on a value that is not a
                    // number. NaN compares false with both limits and would slip through them, so
                    // isfinite has to refuse it.
                    if (!v.is_number() || !std::isfinite(v.get<double>()) || v.get<double>() < lo ||
                        v.get<double>() > hi)
                        return "must be a number, " + values;
                    get(s) = v.get<T>();
                } else {
                    // An unsigned number above the signed range would wrap; it is out of range anyway.
                    const bool fits =
                        v.is_number_integer() &&
                        (!v.is_number_unsigned() ||
                         v.get<uint64_t>() <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()));
                    // The 0 only stands in when the value does not fit; the fits test below
                    // refuses it before n counts. The lower limit is compared as signed and the
                    // upper as unsigned, so that a size_t limit works as well. That order matters:
                    // with lo at 0 or above, as in the rows here, a negative n is refused before
                    // the cast could turn it into a huge number.
                    const int64_t n = fits ? v.get<int64_t>() : 0;
                    if (!fits || n < static_cast<int64_t>(lo) ||
                        static_cast<uint64_t>(n) > static_cast<uint64_t>(hi))
                        return "must be a whole number, " + values;
                    get(s) = static_cast<T>(n);
                }
                return std::nullopt;
            }};
}

// Makes the row of a free text: a JSON string of any content passes, the empty one included. A
// non-empty shown replaces the default in the table, as "base_url" does with a dash.
template <class Get>
SettingKey Text(std::string name, Get get, std::string meaning, std::string shown = {}) {
    return {std::move(name), "text", std::move(meaning),
            [get, shown](const Settings& s) {
                if (!shown.empty())
                    return shown;
                // An empty default is written as the plain word empty, since two backquotes with
                // nothing between them are no code span in Markdown.
                return get(s).empty() ? std::string("empty") : Code(get(s));
            },
            [get](const json& v, Settings& s) -> std::optional<std::string> {
                // get<std::string>() throws on another JSON type, so the type is tested first and
                // a wrong one becomes an ordinary refusal.
                if (!v.is_string())
                    return std::string("must be text");
                get(s) = v.get<std::string>();
                return std::nullopt;
            }};
}

// Makes the row of a boolean. Unlike in the other helpers, shown is required and the Settings
// passed in is ignored: "sandbox" has a default that depends on whether there is a file, which one
// value could not express. When the default of a flag changes, its shown text has to be changed by
// hand too.
template <class Get>
SettingKey Flag(std::string name, Get get, std::string meaning, std::string shown) {
    return {std::move(name), "`true`, `false`", std::move(meaning),
            [shown](const Settings&) { return shown; },
            [get](const json& v, Settings& s) -> std::optional<std::string> {
                // Only the JSON booleans pass; 1, 0 and the text "true" are refused instead of
                // being converted.
                if (!v.is_boolean())
                    return std::string("must be true or false");
                get(s) = v.get<bool>();
                return std::nullopt;
            }};
}

// Makes the row of a text that must equal one of the options, compared exactly and with case. The
// options are copied into the read function, since the list passed in is a temporary that is gone
// once the row is built.
template <class Get>
SettingKey Choice(std::string name, Get get, const std::vector<std::string>& options, std::string meaning,
                  std::string shown = {}) {
    // The options joined for the table and for the refusal: {"", "on", "off"} gives on, off, each
    // in code marks. The empty option is still accepted by the check, which searches the options
    // and not this text.
    std::string values;
    for (const auto& o : options) {
        if (!o.empty())  // an empty text may be allowed ("follows ..."); the meaning says so
            values += (values.empty() ? "" : ", ") + Code(o);
    }
    return {std::move(name), values, std::move(meaning),
            [get, shown](const Settings& s) { return shown.empty() ? Code(get(s)) : shown; },
            [get, options, values](const json& v, Settings& s) -> std::optional<std::string> {
                // The order of the two tests matters: get<std::string>() throws on a value that is
                // not a text, and || stops before it gets there.
                if (!v.is_string() ||
                    std::find(options.begin(), options.end(), v.get<std::string>()) == options.end())
                    return "must be one of " + values;
                get(s) = v.get<std::string>();
                return std::nullopt;
            }};
}

// Makes the row of a list of texts. The list read replaces the field's former content, so a file
// that sets it must name each entry it wants to keep; an empty list is accepted and clears the
// default.
template <class Get>
SettingKey TextList(std::string name, Get get, std::string meaning) {
    return {std::move(name), "list of texts", std::move(meaning),
            [get](const Settings& s) { return ListText(get(s)); },
            [get](const json& v, Settings& s) -> std::optional<std::string> {
                if (!v.is_array())
                    return std::string("must be a list of texts");
                // Entries are gathered here first and moved into the field only after the last one
                // has passed. A list such as ["a", 5] is refused at its second entry without
                // having changed the setting.
                std::vector<std::string> out;
                for (const json& e : v) {
                    if (!e.is_string())
                        return std::string("must be a list of texts");
                    out.push_back(e.get<std::string>());
                }
                get(s) = std::move(out);
                return std::nullopt;
            }};
}

// Reads the wheel as exactly eight pieces in the order of the file, each with a category and
// optional amount and chance. It looks at this one key only: the chances are not added up here,
// and no piece is compared with another setting.
std::optional<std::string> ReadWheel(const json& v, Settings& s) {
    // Names are compared exactly, so "gold" is refused. The same names are written out in the
    // refusal below and in the meaning of the "economy.wheel" row; a new category has to go into
    // all three.
    static const std::vector<std::string> kCategories = {"None", "Gold", "Life", "Energy", "Gem1",
                                                         "Gem2", "Gem3", "Gem4", "Money"};
    constexpr size_t kPieces = 8;  // the wheel's disc has eight sectors
    if (!v.is_array() || v.size() != kPieces)
        return std::string("must be a list of 8 pieces");
    // The pieces are collected apart from the settings, so that a fault in the last one leaves the
    // former wheel whole.
    std::vector<WheelPiece> wheel;
    for (const json& p : v) {
        // The tests rely on their order: reading a missing key of a const json with [] is
        // undefined, so contains has to come before it, and get<std::string>() would throw on a
        // category that is not a text.
        if (!p.is_object() || !p.contains("category") || !p["category"].is_string() ||
            std::find(kCategories.begin(), kCategories.end(), p["category"].get<std::string>()) ==
                kCategories.end())
            return "each piece needs a category, one of None, Gold, Life, Energy, Gem1-Gem4, Money";
        WheelPiece piece;
        piece.category = p["category"].get<std::string>();
        // Both numbers share one check; each entry gives the key, the field of this piece to fill
        // and the upper limit. An amount of 1000000000 or a chance of 100 still passes, and 101 is
        // refused as a chance with "piece chance must be a whole number from 0 to 100".
        for (auto [name, field, hi] : {std::tuple{"amount", &piece.amount, int64_t{1'000'000'000}},
                                       std::tuple{"chance", &piece.chance, int64_t{100}}}) {
            // A missing key counts as 0, but a key that is there must hold an integer, so null and
            // 2.5 are refused. value returns a temporary, which the const reference keeps alive to
            // the end of this turn of the loop.
            const json& n = p.value(name, json(0));
            if (!n.is_number_integer() || n.get<int64_t>() < 0 || n.get<int64_t>() > hi)
                return std::string("piece ") + name + " must be a whole number from 0 to " +
                       std::to_string(hi);
            *field = n.get<int64_t>();
        }
        wheel.push_back(piece);
    }
    s.economy.wheel = std::move(wheel);
    return std::nullopt;
}

// Writes the wheel with the same three keys ReadWheel takes, so the default shown in the table has
// the form the file needs. json keeps object keys sorted, hence each piece prints amount,
// category, chance, whatever the order here.
std::string WheelText(const Settings& s) {
    // Starting from an array makes an empty wheel print as [], where a default json would print
    // null.
    json out = json::array();
    for (const WheelPiece& p : s.economy.wheel)
        out.push_back({{"category", p.category}, {"amount", p.amount}, {"chance", p.chance}});
    return Code(out.dump());
}

// Reads the list of boards, which replaces the former list as a whole. Only the name is required:
// {"name": "x"} gives a board that never resets, with no fee and no prize. The refusals after the
// name check start with the board's name, so a long list shows which entry is meant.
std::optional<std::string> ReadBoards(const json& v, Settings& s) {
    if (!v.is_array())
        return std::string("must be a list of boards");
    std::vector<BoardSettings> boards;
    for (const json& b : v) {
        if (!b.is_object() || !b.contains("name") || !b["name"].is_string())
            return std::string("each board needs a text name");
        BoardSettings board;
        board.name = b["name"].get<std::string>();
        // A missing reset means never. A reset of another type becomes nullopt on the next line
        // and gets the same refusal as an unknown word, without a get that would throw.
        const json reset = b.value("reset", json("never"));
        const auto period = reset.is_string() ? ParseResetPeriod(reset.get<std::string>()) : std::nullopt;
        if (!period)
            return "board " + board.name + ": reset must be never, daily, weekly or monthly";
        board.reset = *period;
        // Checks both numbers before they are read below, where value would throw on a wrong type.
        // A missing key passes here and becomes 0 there.
        for (const char* k : {"fee_pmo", "prize_sats"}) {
            if (b.contains(k) &&
                (!b[k].is_number_integer() || b[k].get<int64_t>() < 0 || b[k].get<int64_t>() > 1'000'000'000))
                return "board " + board.name + ": " + k + " must be a whole number from 0 to 1000000000";
        }
        // The file gives the fee in whole PMO and the setting holds cents: 5 becomes 500. The
        // limit of 1000000000 checked above keeps the product at 100000000000 or less, far inside
        // int64_t.
        board.fee_cents = b.value("fee_pmo", int64_t{0}) * 100;
        board.prize_sats = b.value("prize_sats", int64_t{0});
        boards.push_back(board);
    }
    s.boards = std::move(boards);
    return std::nullopt;
}

// Makes the same seven rows for each payout or wallet provider. The pointer to member p says which
// ProviderSettings of Settings they read and write, so the getters capture it instead of using
// FIELD. The arguments what and secret_env only go into the texts; no environment variable is read
// here. A group other than "zbd" gets the wallet wording.
std::vector<SettingKey> ProviderKeys(const std::string& group, ProviderSettings Settings::*p,
                                     const char* what, const char* secret_env) {
    // The dot makes the "group.member" form of the names: "zbd" and "mode" become "zbd.mode".
    const std::string g = group + ".";
    return {
        Choice(
            g + "mode", [p](auto& s) -> auto& { return (s.*p).mode; }, {"", "sandbox", "http"},
            std::string(what) +
                " provider: `sandbox` (in-process) or `http` (the real service at `base_url`); empty follows "
                "`sandbox`: with the sandbox off it is `http` and `base_url` is required, so a production "
                "configuration never pays into the sandbox",
            "follows `sandbox`"),
        Text(
            g + "base_url", [p](auto& s) -> auto& { return (s.*p).base_url; },
            "address of the `http` provider, e.g. `https://payouts.example/`", "—"),
        Text(
            g + "client_id", [p](auto& s) -> auto& { return (s.*p).client_id; },
            group == "zbd" ? "OAuth client id the game sends to \"getUserData\""
                           : "our app's id at the wallet"),
        Text(
            g + "client_secret", [p](auto& s) -> auto& { return (s.*p).client_secret; },
            std::string(group == "zbd" ? "OAuth client secret" : "wallet API key") +
                "; or the environment variable `" + secret_env + "`"),
        Number<int>(
            g + "timeout_ms", [p](auto& s) -> auto& { return (s.*p).timeout_ms; }, 1, 600000,
            "per call to the provider"),
        Number<int>(
            g + "attempts", [p](auto& s) -> auto& { return (s.*p).attempts; }, 1, 100,
            "calls per payout; a payout is retried with the same idempotency key"),
        TextList(
            g + "redirect_uris", [p](auto& s) -> auto& { return (s.*p).redirect_uris; },
            "addresses the sandbox's approve page may send the player back to (the client's registered "
            "redirect addresses, compared exactly); any other is refused (400)"),
    };
}

// Builds all rows in the order the table shows them. A row's name is also its key in the settings
// file, so renaming one changes which files are accepted. Limits are given in the field's own
// unit, which the name often carries: timeouts ending in _ms are in milliseconds, and the largest
// session lifetime is 366 days, 31622400 seconds.
std::vector<SettingKey> MakeKeys() {
    // As the upper limit of a Number<int64_t> row this is T's largest value, so the table shows "≥
    // 0" and not a range with a 19-digit end.
    constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
    std::vector<SettingKey> keys = {
        Text("host", FIELD(host), "listen address"),
        Number<int>("port", FIELD(port), 0, 65535, "listen port; 0 picks a free one"),
        Text("title_id", FIELD(title_id), "sign-ins with another title id are refused (403)"),
        Text("db", FIELD(db), "`sqlite:PATH` or `postgresql://USER@HOST:PORT/DB`"),
        {"durability", "`normal`, `full`",
         "SQLite WAL with synchronous NORMAL (survives a process crash); `full` also survives a power loss. "
         "PostgreSQL always commits with `synchronous_commit = on`",
         [](const Settings& s) { return Code(s.durability_full ? "full" : "normal"); },
         [](const json& v, Settings& s) -> std::optional<std::string> {
             // The file holds a text but Settings holds a bool, so this row has its own pair of
             // functions where Choice would store the text. Both words must stay the same here and
             // in the function above that shows the default.
             if (!v.is_string() || (v != "normal" && v != "full"))
                 return std::string("durability is normal or full");
             s.durability_full = v == "full";
             return std::nullopt;
         }},
        Number<int>("threads", FIELD(threads), 1, 4096,
                    "event loops that read requests and write answers; a new connection goes to the loop "
                    "with the fewest. Each loop has its share of the `workers` threads and one more: the "
                    "thread that read a request runs it while another takes the loop over, so a loop never "
                    "waits on the store or a payout service, and open, idle or slow connections take no "
                    "thread. The default, as many loops as the default `workers`, gives each of that many "
                    "clients a loop of its own: no other thread is woken to watch the loop while its one "
                    "connection's request runs. Accepting and the deadlines run on one more thread"),
        Number<int>(
            "workers", FIELD(workers), 1, 4096,
            "requests handled at once: the handler does all of the request's store work and "
            "payout-service calls and writes its answer, on the loop thread that read the request or, "
            "when that loop's threads are all busy, on a pool thread. A request waits for a free "
            "worker, at most `http.queue_timeout_ms`"),
        Number<int>("http.max_connections", FIELD(http.max_connections), 1, 10000000,
                    "open connections at most (capped by the process's open-file limit, which `serve` raises "
                    "to its hard limit); over it a new connection gets 503 and is closed"),
        Number<int>("http.connections_per_address", FIELD(http.connections_per_address), 1, 10000000,
                    "open connections per client address (IPv6: per /64); over it a new connection gets 429 "
                    "and is closed. Behind a proxy on the same host every client has the proxy's address: "
                    "raise it"),
        Number<int>("http.head_timeout_ms", FIELD(http.head_timeout_ms), 1, 3600000,
                    "deadline for a whole request head, from when the connection opened (its first request) "
                    "or from the first byte of the request (later ones); however slowly the bytes come, the "
                    "connection closes when it passes"),
        Number<int>("http.idle_timeout_ms", FIELD(http.idle_timeout_ms), 1, 3600000,
                    "how long a kept-alive connection may wait, after an answer, for its next request before "
                    "it is closed: long enough for one connection to last a level of play. An idle "
                    "connection holds no thread, only its socket, and open connections are bounded by "
                    "`http.max_connections` and `http.connections_per_address`"),
        Number<int>("http.body_timeout_ms", FIELD(http.body_timeout_ms), 1, 3600000,
                    "deadline for the rest of the request, the body; and again for writing the answer"),
        Number<int>("http.queue_timeout_ms", FIELD(http.queue_timeout_ms), 1, 3600000,
                    "a request that no worker has taken this long after it was read is answered 503 with "
                    "`Retry-After: 1`, and not run"),
        Number<int>(
            "http.stop_timeout_ms", FIELD(http.stop_timeout_ms), 1, 3600000,
            "on SIGTERM or SIGINT, how long the requests in flight may take; then calls to the payout "
            "services are cut short (a payout stays pending and is sent again later with the same "
            "key), their requests answered, and a second later every connection closes"),
        Number<int>("db_pool", FIELD(db_pool), 0, 4096,
                    "store connections per process; `0`: as many as the workers can use, one each and one "
                    "for the background jobs"),
        Number<int64_t>("session_ttl_seconds", FIELD(session_ttl_seconds), 1, 366LL * 86400,
                        "session ticket lifetime"),
        Number<size_t>("max_body_bytes", FIELD(max_body_bytes), 1, 64 * 1024 * 1024, "larger bodies get 413"),
        Number<double>("rate_per_second", FIELD(rate_per_second), 0.0, std::numeric_limits<double>::max(),
                       "token bucket per session (per address for sign-in); over it: 429; 0 turns it off"),
        Number<double>("rate_burst", FIELD(rate_burst), 0.0, std::numeric_limits<double>::max(),
                       "the bucket's size"),
        Number<int64_t>(
            "accounts_per_address_per_hour", FIELD(accounts_per_address_per_hour), 0, kMax,
            "new accounts one source address (IPv6: one /64) may create per hour (all server processes "
            "together); "
            "beyond: 429 and a warning in the log; 0 turns it off"),
        Number<int>("tournament_check_seconds", FIELD(tournament_check_seconds), 1, 86400,
                    "how often a process looks for ended tournament periods and pending payouts, and "
                    "removes old rows (`retention.*`)"),
        Number<int>("retention.board_periods", FIELD(retention.board_periods), 0, 100000,
                    "finished periods of each resetting board whose statistics the background job keeps "
                    "(a tournament period only goes once its prize is settled)"),
        Number<int>("retention.usage_days", FIELD(retention.usage_days), 1, 100000,
                    "days the per-day counters are kept: allowances (\"Follow\"'s for ever), payout totals, "
                    "sign-ups per address, and wheel spins but each player's last"),
        Number<int>("retention.events_days", FIELD(retention.events_days), 0, 100000,
                    "days recorded call events are kept; 0 keeps them for ever. Idempotency records go an "
                    "hour after their 24 h"),
        Number<int>("retention.rows_per_run", FIELD(retention.rows_per_run), 1, 100000000,
                    "rows one run of the job removes at most from each table (it runs every "
                    "`tournament_check_seconds`), in transactions of at most 500"),
        Flag("sandbox", FIELD(sandbox), "serve the sandbox payout/wallet services and the time routes",
             "`true` without a file, `false` with one"),
        {"boards", "list of boards",
         "`[{\"name\", \"reset\", \"fee_pmo\", \"prize_sats\"}]`, `reset` one of `never`, `daily`, `weekly`, "
         "`monthly`",
         [](const Settings&) { return std::string("see below"); }, ReadBoards},
        Number<int64_t>("economy.level_complete_per_day", FIELD(economy.level_complete_per_day), 0, kMax,
                        "\"LevelComplete\" credits (1 PMO each) per UTC day"),
        Number<int64_t>("economy.spinner_max_sats", FIELD(economy.spinner_max_sats), 0, kMax,
                        "the largest Money piece `economy.wheel` may have (a file with a larger one is "
                        "refused)"),
        Number<int64_t>("economy.spinner_spins_per_day", FIELD(economy.spinner_spins_per_day), 0, kMax,
                        "wheel spins (\"spinWheel\") per UTC day; 0 turns the wheel off"),
        {"economy.wheel", "list of 8 pieces",
         "the wheel the server draws from and the game shows (\"getWheel\"), pieces in order: "
         "`[{\"category\", \"amount\", \"chance\"}]`, `category` one of `None`, `Gold`, `Life`, `Energy`, "
         "`Gem1`–`Gem4`, `Money` (only `Money` pays, in sats), `chance` 0–100",
         WheelText, ReadWheel},
        Flag("economy.wheel_weighted", FIELD(economy.wheel_weighted),
             "draw r in [0, 100) and take the first piece whose `chance` reaches it (none: the player's "
             "previous piece); `false` draws each piece alike",
             "`false`"),
        Number<int64_t>("economy.follow_sats", FIELD(economy.follow_sats), 0, kMax,
                        "paid once per configured follow link"),
        TextList("economy.follow_links", FIELD(economy.follow_links),
                 "the links a \"Follow\" reward is paid for"),
        Number<int64_t>("economy.add_point_max_per_day", FIELD(economy.add_point_max_per_day), 0, kMax,
                        "sats \"addPoint\" may credit per UTC day; 0 (the default) refuses every "
                        "\"addPoint\": the game names the amount and the server can check none of it"),
        Number<int64_t>(
            "economy.withdraw_daily_cap_sats", FIELD(economy.withdraw_daily_cap_sats), 0, kMax,
            "sats that may leave the game per UTC day, by \"withdraw\" and \"UserWithdraw\" together, "
            "per player and per payout account (every player linked to one account shares it)"),
        Number<int64_t>(
            "economy.payout_budget_sats_per_day", FIELD(economy.payout_budget_sats_per_day), 0, kMax,
            "sats the whole title pays out per UTC day; beyond, payouts are refused with a warning "
            "in the log; 0 turns it off"),
        Number<int64_t>("economy.referral_sats", FIELD(economy.referral_sats), 0, kMax,
                        "paid to whoever redeems a referral code"),
        TextList("runs.verifier", FIELD(runs.verifier),
                 "the replay process and its arguments (reads a run log on stdin, writes its outcome); "
                 "empty: `pebble-verify-run` beside this program, else this program's own `verify-run`"),
        Number<int>("runs.workers", FIELD(runs.workers), 1, 1024,
                    "replays of sent runs at once, per process"),
        Number<int>("runs.queue", FIELD(runs.queue), 0, 100000,
                    "sent runs waiting for a replay; beyond, 503 with `Retry-After` and the game sends again "
                    "later"),
        Number<int>("runs.cpu_ms", FIELD(runs.cpu_ms), 1, 600000,
                    "CPU time one replay may take; a run whose replay takes more is refused"),
        Number<int64_t>("runs.ttl_seconds", FIELD(runs.ttl_seconds), 1, kMax,
                        "a run not sent within this after it was opened is refused as expired"),
        Number<int64_t>("runs.send_grace_ms", FIELD(runs.send_grace_ms), 0, 600000,
                        "a level credit or high score that finds one of the player's runs opened and "
                        "not sent yet waits this long for its log (the won page sends the log just "
                        "before them, maybe on another connection); 0 does not wait"),
        Choice("runs.too_fast", FIELD(runs.too_fast), {"", "on", "off"},
               "refuse a run sent sooner after it was opened than its game time less the margin; empty "
               "follows `sandbox` (off with it, so the pilot and tests may play faster than real time)",
               "follows `sandbox`"),
        Number<int64_t>("runs.too_fast_margin_ms", FIELD(runs.too_fast_margin_ms), 0, kMax,
                        "the margin of the too-fast rule"),
    };
    // The returned vector lives until the loop ends, so its rows can be moved out one by one. The
    // provider rows follow all others in the table, those of "zbd" before those of "wallet".
    for (auto&& k : ProviderKeys("zbd", &Settings::zbd, "payout", "PEBBLE_ZBD_CLIENT_SECRET"))
        keys.push_back(std::move(k));
    for (auto&& k : ProviderKeys("wallet", &Settings::wallet, "wallet", "PEBBLE_WALLET_API_KEY"))
        keys.push_back(std::move(k));
    return keys;
}

#undef FIELD

}  // namespace

// The rows are built on the first call, and C++ makes that safe when several threads arrive at
// once. Later calls return the same vector, so references to its rows stay valid while the program
// runs. The rows are const and keep no settings: each call of read writes only to the Settings
// passed to it.
const std::vector<SettingKey>& SettingKeys() {
    static const std::vector<SettingKey> keys = MakeKeys();
    return keys;
}

}  // namespace pebble
