// Moving tokens or sats out of the game to the player's wallet or an address.
#include "backend/core/money.h"
#include "backend/functions/economy.h"
#include "backend/functions/payout_limits.h"
#include "backend/functions/payouts.h"
#include "backend/model/ledger.h"
#include "backend/model/money_locks.h"
#include "backend/services/services.h"

namespace pebble {
namespace {

using nlohmann::json;

bool IsEthereumAddress(const std::string& a) {
    if (a.size() != 42 || a[0] != '0' || (a[1] != 'x' && a[1] != 'X'))
        return false;
    for (size_t i = 2; i < a.size(); ++i) {
        if (!std::isxdigit(static_cast<unsigned char>(a[i])))
            return false;
    }
    return true;
}

// Debits the balance and hands the amount to the wallet provider after commit. A debit of PMO alone
// takes its locks in ChangeBalance; sats have been locked with "SR" before.
json SendToWallet(FunctionContext& c, const std::string& type, const std::string& currency, int64_t amount,
                  const std::string& target, const std::string& done_text) {
    auto debit = ChangeBalance(c.tx, {c.player_id, currency, -amount, type, c.request_id, c.now_ms});
    if (!debit)
        return Answer(type, false, "Insufficient balance");
    Payout payout = QueuePayout(c, "wallet", currency, amount, target);
    const Services& services = c.services;
    c.after_commit.push_back([&services, payout, type](json& answer) {
        const CallOutcome outcome = DeliverPayout(services, payout);
        if (outcome == CallOutcome::Refused)
            answer = Answer(type, false, "The wallet refused the transfer; your balance is unchanged");
    });
    return Answer(type, true, done_text);
}

Result<json> WithdrawPlumo(FunctionContext& c) {
    const char* t = "withdrawPlumo";
    PEBBLE_TRY(address, TextArg(c.args, "address"));
    // A bad amount is the player's typing: a refusal they can read, not a failed request.
    auto cents = CentsArg(c.args, "amountInPlumo");
    if (!cents)
        return Answer(t, false, "Invalid amount");
    PEBBLE_TRY(symbol, TextArg(c.args, "symbol"));
    PEBBLE_TRY(market, TextArg(c.args, "market"));
    if (!IsEthereumAddress(*address))
        return Answer(t, false, "Invalid address");
    if (*symbol != "PLUMO")
        return Answer(t, false, "Unsupported symbol");
    if (*market != "ethereum")
        return Answer(t, false, "Unsupported market");
    if (*cents <= 0)
        return Answer(t, false, "Invalid amount");
    return SendToWallet(c, t, kPlumo, *cents, *address,
                        "Withdrawal of " + FormatCents(*cents) + " PLUMO queued");
}

Result<json> UserWithdraw(FunctionContext& c) {
    const char* t = "UserWithdraw";
    const std::string symbol = c.args.value("symbol", "");
    const std::string text = c.args.value("amount", "");
    const std::string email = c.prepared.value("email", "");
    int64_t amount = 0;
    if (symbol == "PMO") {
        amount = ParseCents(text).value_or(0);
    } else {
        auto cents = ParseCents(text);
        if (!cents || *cents % 100 != 0)
            return Answer(t, false, "Sats are whole numbers");
        amount = *cents / 100;
    }
    if (amount <= 0)
        return Answer(t, false, "Invalid amount");
    // A token proves a wallet, not whose it is: the payment goes only to the wallet this player
    // connected through "connectWallet".
    QueryResult linked = c.tx.Exec("SELECT wallet_email FROM players WHERE id = ?", {c.player_id});
    if (linked.empty() || linked.rows[0].IsNull(0))
        return Answer(t, false, "Please connect your wallet first");
    if (linked.rows[0].Text(0) != email)
        return Answer(t, false, "This is not the wallet connected to your account; please connect again");
    if (symbol != "PMO") {
        // The wallet is a second way out for sats, within the same daily bounds as "withdraw".
        LockMoney(c.tx, c.player_id, {kSats, kSatsRedeemed});
        if (auto refused = ReserveSatsPayout(c, t, PayoutScope("wallet", email), amount))
            return Answer(t, false, *refused);
    }
    const std::string shown =
        symbol == "PMO" ? FormatCents(amount) + " PMO" : std::to_string(amount) + " sats";
    return SendToWallet(c, t, symbol == "PMO" ? kPlumo : kSats, amount, email,
                        "Withdrawal of " + shown + " sent to your wallet");
}

// Checks the wallet token with the wallet service before the transaction starts.
Result<json> PrepareUserWithdraw(const Services& s, const std::string&, const json& args) {
    PEBBLE_TRY(token, TextArg(args, "token"));
    PEBBLE_TRY(amount, TextArg(args, "amount"));
    PEBBLE_TRY(symbol, TextArg(args, "symbol"));
    if (*symbol != "BTC" && *symbol != "PMO")
        return Answer("UserWithdraw", false, "Unsupported symbol");
    if (!ParseCents(*amount))
        return Answer("UserWithdraw", false, "Invalid amount");
    if (token->empty())
        return Answer("UserWithdraw", false, "Please connect your wallet first");
    auto account = s.wallet->CheckToken(*token);
    if (!account)
        return Answer("UserWithdraw", false, "Your wallet connection was refused; please connect again");
    return json{{"email", account->email}};
}

}  // namespace

void RegisterTransferFunctions(FunctionRegistry& r) {
    r.Add("withdrawPlumo", WithdrawPlumo);
    r.Add("UserWithdraw", UserWithdraw, PrepareUserWithdraw);
}

}  // namespace pebble
