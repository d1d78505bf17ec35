// Redeeming another player's referral code once.
#include "backend/core/calendar.h"
#include "backend/functions/economy.h"
#include "backend/model/accounts.h"
#include "backend/model/items.h"
#include "backend/model/ledger.h"
#include "backend/model/money_locks.h"
#include "backend/model/runs.h"
#include "backend/services/services.h"

namespace pebble {
namespace {

using nlohmann::json;

json Refuse(const std::string& message) {
    json a = Answer("RedeemReferral", false, message);
    a["MyArray"] = json::array();
    a["errorDetails"] = message;
    return a;
}

Result<json> Redeem(FunctionContext& c) {
    PEBBLE_TRY(code, TextArg(c.args, "referralCode"));
    const auto& e = c.services.settings.economy;
    // PostgreSQL reads a text parameter only up to a NUL, so "<own id>\0..." would find the redeemer.
    const bool well_formed = !code->empty() && code->size() <= 64 && code->find('\0') == std::string::npos;
    // Both rows, in id order: the redeemer's makes two concurrent redeems of one player take turns, and
    // two players redeeming each other's codes at once lock the same row first.
    if (well_formed && *code != c.player_id)
        LockPlayers(c.tx, {c.player_id, *code});
    else
        LockPlayers(c.tx, {c.player_id});
    if (*code == c.player_id)
        return Refuse("You cannot redeem your own referral code");
    if (HasItem(c.tx, c.player_id, e.referral_badge))
        return Refuse("You have already redeemed a referral code");
    if (!well_formed || !PlayerExists(c.tx, *code))
        return Refuse("Invalid referral code");
    Item badge = GrantItem(c.tx, c.player_id, e.referral_badge, "badge", "Referral Badge", c.now_ms);
    std::string message = "Referral code redeemed: " + std::to_string(e.referral_sats) + " sats";
    if (HasVerifiedWin(c.tx, c.player_id)) {
        PEBBLE_TRY(credit, ChangeBalance(c.tx, {c.player_id, kSats, e.referral_sats, "referral", c.request_id,
                                                c.now_ms}));
        c.tx.Exec("UPDATE players SET invite_count = invite_count + 1 WHERE id = ?", {*code});
    } else {
        // A new account pays nothing until it has won a level the server replayed: farmed accounts
        // that never play earn their referrer nothing.
        c.tx.Exec(
            "INSERT INTO referral_rewards (player_id, referrer_id, amount, redeemed_at) VALUES (?, ?, ?, ?)",
            {c.player_id, *code, e.referral_sats, c.now_ms});
        message += " once you win your first level";
    }
    c.logs.push_back("Referral badge granted");
    json item{
        {"PlayerId", c.player_id},           {"Result", true},
        {"ItemId", badge.item_id},           {"ItemInstanceId", badge.instance_id},
        {"ItemClass", badge.item_class},     {"PurchaseDate", FormatIsoUtc(badge.purchase_date_ms / 1000)},
        {"Annotation", "referral"},          {"CatalogVersion", "main"},
        {"DisplayName", badge.display_name}, {"UnitPrice", 0}};
    json a = Answer("RedeemReferral", true, message);
    a["MyArray"] = json::array({item});
    a["errorDetails"] = "";
    return a;
}

// How many players have redeemed this player's code (the invite milestones).
Result<json> GetInvited(FunctionContext& c) {
    QueryResult row = c.tx.Exec("SELECT invite_count FROM players WHERE id = ?", {c.player_id});
    const int64_t invited = row.empty() || row.rows[0].IsNull(0) ? 0 : row.rows[0].Int(0);
    return Answer("getInvited", true, std::to_string(invited));
}

}  // namespace

int64_t PayWaitingReferral(FunctionContext& c) {
    QueryResult waiting = c.tx.Exec(
        "SELECT referrer_id FROM referral_rewards WHERE player_id = ? AND paid_at IS NULL", {c.player_id});
    if (waiting.empty())
        return 0;
    // As "RedeemReferral" does: both players' rows in id order, then the balance.
    LockPlayers(c.tx, {c.player_id, waiting.rows[0].Text(0)});
    LockMoney(c.tx, c.player_id, {kSats});
    QueryResult paid = c.tx.Exec(
        "UPDATE referral_rewards SET paid_at = ? WHERE player_id = ? AND paid_at IS NULL "
        "RETURNING referrer_id, amount",
        {c.now_ms, c.player_id});
    if (paid.empty())
        return 0;  // a concurrent verdict paid it
    const Row& row = paid.rows[0];
    Result<int64_t> b =
        ChangeBalance(c.tx, {c.player_id, kSats, row.Int(1), "referral", c.request_id, c.now_ms});
    // The redeemer's balance row exists (sign-in makes it) and a credit cannot go below zero.
    BACKEND_ASSERT(b, "a referral reward could not be credited");
    c.tx.Exec("UPDATE players SET invite_count = invite_count + 1 WHERE id = ?", {row.Text(0)});
    c.logs.push_back("Referral reward paid");
    return row.Int(1);
}

void RegisterReferralFunctions(FunctionRegistry& r) {
    r.Add("RedeemReferral", Redeem);
    r.Add("getInvited", GetInvited);
}

}  // namespace pebble
