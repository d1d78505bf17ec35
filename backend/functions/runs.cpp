// Level runs: "openRun" gives the game a run of a level it has reached, with the server's seed;
// "sendRun" takes the run's log, has it replayed (services/run_verifier.h) and records the verdict.
// Only a won run pays: "UpdateBalance"/"addPlumo" LevelComplete take one credit of one (balances.cpp).
#include <chrono>
#include <thread>

#include "backend/core/crypto.h"
#include "backend/core/log.h"
#include "backend/functions/economy.h"
#include "backend/model/runs.h"
#include "backend/services/run_verifier.h"
#include "backend/services/services.h"

namespace pebble {
namespace {

using nlohmann::json;

constexpr const char* kOpen = "openRun";
constexpr const char* kSend = "sendRun";
constexpr size_t kMaxRunIdBytes = 64;  // what a run log can carry

Result<json> OpenRun(FunctionContext& c) {
    PEBBLE_TRY(level, IntArg(c.args, "level"));
    const int64_t best = BestVerifiedLevel(c.tx, c.player_id);
    if (*level < 1 || *level > best + 1)
        return Answer(kOpen, false, "level not reached");
    const std::string id = RandomHex(16);
    // 31 bits: the game's seed is an unsigned 32-bit number, and every store keeps it exactly.
    const auto seed = static_cast<int64_t>(std::stoull(RandomHex(4), nullptr, 16) & 0x7fffffff);
    c.tx.Exec(
        "INSERT INTO runs (id, player_id, level, seed, offline, opened_at, state) VALUES (?, ?, ?, ?, 0, ?, "
        "?)",
        {id, c.player_id, *level, seed, c.now_ms, kRunOpen});
    return Answer(kOpen, true, json{{"run_id", id}, {"level", *level}, {"seed", seed}});
}

json Refused(const std::string& reason) {
    return json{{"refused", reason}};
}

// Before the transaction: check the run, mark it as being replayed (so the level credit that follows
// waits for it, on any process), replay the log, and hand the outcome to the body.
Result<json> PrepareSend(const Services& s, const std::string& player, const json& args) {
    PEBBLE_TRY(text, TextArg(args, "log"));
    std::string run_id;
    if (args.contains("run_id") && !args["run_id"].is_null()) {
        PEBBLE_TRY(id, TextArg(args, "run_id"));
        run_id = *id;
    }
    if (run_id.size() > kMaxRunIdBytes)
        return Refused("unknown run");
    std::optional<std::string> log = FromBase64(*text);
    if (!log)
        return Refused("malformed log");
    // The waits below and the replay keep this request's thread.
    const std::unique_ptr<RunVerifier::Hold> hold = s.verifier->TryHold(player);
    if (!hold)
        return Fail(ErrorCode::Unavailable,
                    "your other runs are being verified; send this run again shortly");
    if (!run_id.empty()) {
        // A run another send is replaying is waited for: that send was a duplicate, or its process
        // died (kill -9) and left the run marked, and then this send takes the run over once the
        // mark's deadline has passed. Bounded by the wall clock too, since tests fix the server's.
        const auto give_up =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(s.verifier->DeadlineMs());
        for (;;) {
            std::string refused;
            bool busy = false;
            const int64_t at = s.clock->NowMs();
            const bool take_over = std::chrono::steady_clock::now() >= give_up;
            const int64_t mark_ms = s.verifier->DeadlineNowMs();
            Status st = s.db->Transact(TxKind::Write, [&](Tx& tx) -> Status {
                refused.clear();
                busy = false;
                QueryResult r = tx.Exec(
                    std::string("SELECT player_id, state, opened_at, verify_until FROM runs WHERE id = ?") +
                        tx.ForUpdate(),
                    {run_id});
                if (r.empty()) {
                    refused = "unknown run";
                    return Ok();
                }
                const Row& row = r.rows[0];
                const std::string state = row.Text(1);
                if (row.Text(0) != player)
                    refused = "run of another player";
                else if (state == kRunWon || state == kRunRefused)
                    refused = "run already used";
                else if (state == kRunVerifying && row.Int(3) > at && !take_over)
                    busy = true;
                else if (at - row.Int(2) > s.settings.runs.ttl_seconds * 1000) {
                    refused = "run expired";
                    tx.Exec("UPDATE runs SET state = ?, reason = ?, verified_at = ? WHERE id = ?",
                            {kRunRefused, refused, at, run_id});
                } else {
                    tx.Exec("UPDATE runs SET state = ?, verify_until = ? WHERE id = ?",
                            {kRunVerifying, at + mark_ms, run_id});
                }
                return Ok();
            });
            if (!st)
                return st.error();
            if (!refused.empty())
                return Refused(refused);
            if (!busy)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    auto verdict = s.verifier->Verify(*log);
    if (!verdict) {
        if (!run_id.empty()) {
            // Not replayed (busy, or the replay failed): the run may be sent again.
            Status back = s.db->Transact(TxKind::Write, [&](Tx& tx) -> Status {
                tx.Exec("UPDATE runs SET state = ?, verify_until = 0 WHERE id = ? AND state = ?",
                        {kRunOpen, run_id, kRunVerifying});
                return Ok();
            });
            if (!back)
                Log::Warn("a run left marked as being replayed until its deadline: " + back.error().message);
        }
        return verdict.error();
    }
    json out = std::move(*verdict);
    out["run"] = run_id;
    out["bytes"] = log->size();
    return out;
}

// The verdict of a replay: empty when the run is won.
std::string Judge(FunctionContext& c, const json& v, int64_t level, int64_t seed, int64_t opened_at,
                  bool offline) {
    if (!v.value("ok", false))
        return v.value("budget", false) ? "replay over its budget" : "malformed log";
    if (v.value("level", int64_t{0}) != level)
        return "log of another level";
    if (v.value("seed", int64_t{-1}) != seed ||
        (!offline && v.value("run_id", std::string()) != c.args.value("run_id", "")))
        return "log of another run";
    if (!v.value("won", false))
        return "not won";
    const auto game_ms = static_cast<int64_t>(v.value("game_seconds", 0.0) * 1000);
    const RunSettings& runs = c.services.settings.runs;
    if (!offline && runs.TooFastOn(c.services.settings.sandbox) &&
        c.now_ms - opened_at < game_ms - runs.too_fast_margin_ms)
        return "too fast";
    return {};
}

Result<json> SendRun(FunctionContext& c) {
    const json& v = c.prepared;
    if (v.contains("refused"))
        return Answer(kSend, false, v["refused"]);
    const std::string run_id = v.value("run", "");
    const auto game_ms = static_cast<int64_t>(v.value("game_seconds", 0.0) * 1000);
    const int64_t cpu_ms = v.value("cpu_ms", int64_t{0});
    const int64_t bytes = v.value("bytes", int64_t{0});
    std::string reason;
    int64_t referral = 0;
    if (run_id.empty()) {
        // A run played offline, with the game's own seed: one run per seed and player, of a level
        // the player had reached; the too-fast rule has no opening time to go by.
        const int64_t level = v.value("level", int64_t{0});
        const int64_t seed = v.value("seed", int64_t{-1});
        if (!v.value("ok", false))
            return Answer(kSend, false,
                          v.value("budget", false) ? "replay over its budget" : "malformed log");
        if (seed < 0 || seed > 0xffffffffLL)
            return Answer(kSend, false, "malformed log");
        if (!c.tx.Exec("SELECT 1 FROM runs WHERE player_id = ? AND seed = ? AND offline = 1",
                       {c.player_id, seed})
                 .empty())
            return Answer(kSend, false, "run already used");
        reason = level > BestVerifiedLevel(c.tx, c.player_id) + 1 ? "level not reached"
                                                                  : Judge(c, v, level, seed, c.now_ms, true);
        if (reason.empty())
            referral = PayWaitingReferral(c);
        const std::string id = RandomHex(16);
        c.tx.Exec(
            "INSERT INTO runs (id, player_id, level, seed, offline, opened_at, state, reason, game_ms, "
            "cpu_ms, "
            "log_bytes, verified_at) VALUES (?, ?, ?, ?, 1, ?, ?, ?, ?, ?, ?, ?)",
            {id, c.player_id, level, seed, c.now_ms, reason.empty() ? kRunWon : kRunRefused, reason, game_ms,
             cpu_ms, bytes, c.now_ms});
    } else {
        QueryResult r = c.tx.Exec("SELECT level, seed, opened_at FROM runs WHERE id = ? AND state = ?",
                                  {run_id, kRunVerifying});
        if (r.empty())
            return Answer(kSend, false, "run already used");
        const Row& row = r.rows[0];
        reason = Judge(c, v, row.Int(0), row.Int(1), row.Int(2), false);
        if (reason.empty())
            referral = PayWaitingReferral(c);
        c.tx.Exec(
            "UPDATE runs SET state = ?, reason = ?, game_ms = ?, cpu_ms = ?, log_bytes = ?, verified_at = ?, "
            "verify_until = 0 WHERE id = ?",
            {reason.empty() ? kRunWon : kRunRefused, reason, game_ms, cpu_ms, bytes, c.now_ms, run_id});
    }
    // A refused run is recorded too: the answer says so without rolling the verdict back.
    if (!reason.empty())
        return json{{"type", kSend}, {"success", true}, {"data", json{{"won", false}, {"reason", reason}}}};
    json won{{"won", true}, {"reason", ""}};
    if (referral > 0)
        won["referral_sats"] = referral;  // the referral reward this first win paid
    return Answer(kSend, true, won);
}

}  // namespace

Result<json> AwaitRunVerdicts(const Services& s, const std::string& player, int64_t level) {
    // The won page's calls go out right after the run's log, maybe on another connection: a run opened
    // and not sent yet is given `runs.send_grace_ms` to arrive.
    const int64_t grace_ms = s.settings.runs.send_grace_ms;
    constexpr auto kPoll = std::chrono::milliseconds(10);
    std::unique_ptr<RunVerifier::Hold> hold;
    // Waited by the wall clock: the server's own clock may stand still (tests fix it).
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const int64_t now = s.clock->NowMs();
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        std::optional<int64_t> until;
        bool pending_send = false;
        Status st = s.db->Transact(TxKind::Read, [&](Tx& tx) -> Status {
            until = VerifyingUntil(tx, player, now);
            pending_send =
                waited < grace_ms &&
                !tx.Exec("SELECT 1 FROM runs WHERE player_id = ? AND state = ? AND opened_at > ? LIMIT 1",
                         {player, kRunOpen, now - s.settings.runs.ttl_seconds * 1000})
                     .empty() &&
                (level > 0
                     ? BestVerifiedLevel(tx, player) < level
                     : tx.Exec("SELECT 1 FROM runs WHERE player_id = ? AND state = ? AND credited_at IS NULL "
                               "LIMIT 1",
                               {player, kRunWon})
                           .empty());
            return Ok();
        });
        if (!st)
            return st.error();
        if ((!until && !pending_send) || waited > s.verifier->DeadlineMs())
            return json(nullptr);
        // Waiting keeps this request's thread: a player (or the server) with no hold left is
        // answered now, as if no verdict were coming.
        if (!hold && !(hold = s.verifier->TryHold(player))) {
            Log::Warn("a call of player " + player +
                      " did not wait for a run's verdict: too many calls wait");
            return json(nullptr);
        }
        std::this_thread::sleep_for(kPoll);
    }
}

void RegisterRunFunctions(FunctionRegistry& r) {
    r.Add(kOpen, OpenRun);
    r.Add(kSend, SendRun, PrepareSend);
}

}  // namespace pebble
