// Token account, balance reads, and the credits the game may ask for, each within its rule.
#include "backend/core/money.h"
#include "backend/functions/economy.h"
#include "backend/functions/rules.h"
#include "backend/functions/wheel.h"
#include "backend/model/ledger.h"
#include "backend/model/runs.h"
#include "backend/services/services.h"

namespace pebble {
namespace {

using nlohmann::json;

// Answers the calls that open the token account, read balances, and ask for a credit or a new high
// score, working in the call's own transaction. What the game claims is held against what the
// server knows: a level credit needs a verified win, and a score may not pass the best verified
// level. For those calls a prepare step first waits for replays still under way, so the body finds
// their verdicts. PMO is counted in cents and converted for the answer, while sats go out as they
// are.
Result<json> CreateUser(FunctionContext& c) {
    // The IS NULL test keeps the time of the first call: a repeat changes no row and gets the same
    // answer.
    c.tx.Exec("UPDATE players SET token_account_at = ? WHERE id = ? AND token_account_at IS NULL",
              {c.now_ms, c.player_id});
    return Answer("createUser", true, "token account ready");
}

Result<json> GetPlumo(FunctionContext& c) {
    return Answer("getPlumo", true, CentsToNumber(GetBalance(c.tx, c.player_id, kPlumo)));
}

Result<json> GetBalanceFn(FunctionContext& c) {
    PEBBLE_TRY(symbol, TextArg(c.args, "symbol"));
    if (*symbol == "BTC")
        return Answer("GetBalance", true, GetBalance(c.tx, c.player_id, kSats));
    if (*symbol == "PMO")
        return Answer("GetBalance", true, CentsToNumber(GetBalance(c.tx, c.player_id, kPlumo)));
    // An unknown symbol, or one in another case such as "btc", is refused with 0 as its data.
    return Answer("GetBalance", false, 0);
}

// The one credit of a completed level, shared by "UpdateBalance" and "addPlumo": only against a won
// run the server replayed, one credit per run (claimed in this transaction, so a refusal below gives
// the run back).
json CreditLevelComplete(FunctionContext& c, const std::string& type) {
    // The claim comes before the allowance, so a call without a verified win never reaches the
    // day's count.
    if (!ClaimVerifiedWin(c.tx, c.player_id, c.now_ms))
        return Answer(type, false, "no verified win to credit");
    const auto& e = c.services.settings.economy;
    auto b = CreditWithinAllowance(
        c, {"LevelComplete", 1, 0, e.level_complete_per_day, 0},
        {c.player_id, kPlumo, e.level_complete_pmo_cents, "LevelComplete", c.request_id, c.now_ms});
    // Three outcomes, tested in this order because *b may only be read when b holds no error: an
    // error passes on its message, an empty value means the allowance is used up, and otherwise
    // **b is the figure to answer.
    if (!b)
        return Answer(type, false, b.error().message);
    if (!*b)
        return Answer(type, false, "daily limit of level rewards reached");
    return Answer(type, true, FormatCents(**b));
}

Result<json> UpdateBalance(FunctionContext& c) {
    PEBBLE_TRY(amount, IntArg(c.args, "amount"));
    PEBBLE_TRY(reason, TextArg(c.args, "type"));
    PEBBLE_TRY(symbol, TextArg(c.args, "symbol"));
    const auto& e = c.services.settings.economy;
    const char* t = "UpdateBalance";
    if (*reason == "LevelComplete") {
        // The game names whole PMO and the setting holds cents, so 100 cents match an amount of 1.
        // The credit itself takes the cents from the setting. AddPlumo compares with a literal 1,
        // so a change of the reward concerns both places and their texts.
        if (*symbol != "PMO" || *amount != e.level_complete_pmo_cents / 100)
            return Answer(t, false, "LevelComplete pays exactly 1 PMO");
        return CreditLevelComplete(c, t);
    }
    if (*reason == "Spinner" || *reason == "Follow") {
        if (*symbol != "BTC")
            return Answer(t, false, *reason + " pays sats (symbol BTC)");
        // Only the symbol is checked here; the amount is handed on, and ClaimWheelPrize decides
        // about the prize.
        if (*reason == "Spinner")
            return ClaimWheelPrize(c, *amount);
        if (*amount != e.follow_sats)
            return Answer(t, false, "a follow pays " + std::to_string(e.follow_sats) + " sats");
        // The number of configured links is the allowance: with three links, three follow rewards
        // can be granted. The amount has just been found equal to follow_sats, so the credit is
        // the configured one.
        auto b = CreditWithinAllowance(
            c, {"Follow", 1, *amount, static_cast<int64_t>(e.follow_links.size()), 0, true},
            {c.player_id, kSats, *amount, *reason, c.request_id, c.now_ms});
        if (!b)
            return Answer(t, false, b.error().message);
        if (!*b)
            return Answer(t, false, "every follow reward has been granted");
        return Answer(t, true, std::to_string(**b));
    }
    return Answer(t, false, "unknown reason");
}

Result<json> AddPlumo(FunctionContext& c) {
    PEBBLE_TRY(score, IntArg(c.args, "score"));
    PEBBLE_TRY(reason, TextArg(c.args, "type"));
    bool fee = false;
    // Without the argument the call is no fee; if it is there, it must be a boolean.
    if (c.args.contains("isTournamentFee")) {
        PEBBLE_TRY(f, BoolArg(c.args, "isTournamentFee"));
        fee = *f;
    }
    if (c.args.contains("timestamp")) {
        PEBBLE_TRY(ts, IntArg(c.args, "timestamp"));  // the device clock; our own clock decides
    }
    if (fee)
        return Answer("addPlumo", false, "tournament fees are paid with subtractPlumoForTournament");
    if (*reason != "LevelComplete" || *score != 1)
        return Answer("addPlumo", false, "only LevelComplete (1 PMO) is credited");
    return CreditLevelComplete(c, "addPlumo");
}

Result<json> UpdateHighScore(FunctionContext& c) {
    PEBBLE_TRY(amount, IntArg(c.args, "amount"));
    if (*amount < 0 || *amount > 2147483647)
        return Answer("UpdateHighScore", false, "a score is 0 to 2147483647");
    // A score equal to the best level passes: with 12 verified, 12 is accepted and 13 refused.
    if (const int64_t best = BestVerifiedLevel(c.tx, c.player_id); *amount > best)
        return Answer("UpdateHighScore", false,
                      "score above the best verified level (" + std::to_string(best) + ")");
    // The high score only rises. With 20 stored, a score of 15 changes no row, and the SELECT
    // below then answers 20, the score that stands, not the one sent.
    c.tx.Exec("UPDATE players SET high_score = ? WHERE id = ? AND high_score < ?",
              {*amount, c.player_id, *amount});
    QueryResult r = c.tx.Exec("SELECT high_score FROM players WHERE id = ?", {c.player_id});
    return Answer("UpdateHighScore", true, std::to_string(r.rows.at(0).Int(0)));
}

}  // namespace

void RegisterBalanceFunctions(FunctionRegistry& r) {
    r.Add("createUser", CreateUser);
    r.Add("getPlumo", GetPlumo);
    r.Add("GetBalance", GetBalanceFn);
    // A level credit waits for the replay of the run it pays for, if one is under way.
    r.Add("UpdateBalance", UpdateBalance, [](const Services& s, const std::string& player, const json& args) {
        // This runs before the body has checked its arguments, so a missing type is read as null.
        // That, like any other reason, skips the wait.
        return args.value("type", json()) == "LevelComplete" ? AwaitRunVerdicts(s, player)
                                                             : Result<json>(json());
    });
    r.Add("addPlumo", AddPlumo, [](const Services& s, const std::string& player, const json&) {
        return AwaitRunVerdicts(s, player);
    });
    // A score arrives with the level credit, maybe before the win's replay has ended.
    r.Add("UpdateHighScore", UpdateHighScore,
          [](const Services& s, const std::string& player, const json& args) {
              // An amount that is no integer is passed on as 0 here, so that get cannot throw.
              const json& a = args.value("amount", json());
              return AwaitRunVerdicts(s, player, a.is_number_integer() ? a.get<int64_t>() : 0);
          });
}

}  // namespace pebble
