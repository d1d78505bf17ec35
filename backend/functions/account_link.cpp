// Linking the player's payout account through the OAuth code the game received, and the wallet
// through the token of its web login.
#include "backend/functions/economy.h"
#include "backend/providers/providers.h"
#include "backend/services/services.h"

namespace pebble {
namespace {

using nlohmann::json;

// A refusal the prepare step found; the body answers it, so the reason can go to the call's logs.
json Refused(const std::string& reason) {
    return json{{"refused", reason}};
}

// The code exchange talks to the payout service, so it runs before the transaction.
Result<json> PrepareLink(const Services& s, const std::string&, const json& args) {
    for (const char* name : {"client_id", "code_verifier", "grant_type", "redirect_uri", "code"}) {
        PEBBLE_TRY(v, TextArg(args, name));
    }
    if (args["grant_type"] != "authorization_code")
        return Refused("unsupported grant_type");
    if (args["client_id"] != s.settings.zbd.client_id)
        return Refused("unknown client_id");
    auto account =
        s.payouts->ExchangeCode(args["code"].get<std::string>(), args["code_verifier"].get<std::string>(),
                                args["redirect_uri"].get<std::string>());
    if (!account)
        return Refused("The ZEBEDEE login was refused; please try again");
    return json{{"id", account->user_id}, {"email", account->email}, {"gamertag", account->gamertag}};
}

Result<json> LinkAccount(FunctionContext& c) {
    const json& a = c.prepared;
    if (a.contains("refused")) {
        // The game reads `data` as {email, gamertag}: a refusal carries no text there.
        c.logs.push_back(a["refused"].get<std::string>());
        return Answer("getUserData", false, nullptr);
    }
    c.tx.Exec("UPDATE players SET zbd_user_id = ?, zbd_email = ?, zbd_gamertag = ? WHERE id = ?",
              {a.value("id", ""), a.value("email", ""), a.value("gamertag", ""), c.player_id});
    return Answer("getUserData", true,
                  json{{"email", a.value("email", "")}, {"gamertag", a.value("gamertag", "")}});
}

// The wallet service says whose the token is; a token it does not know binds nothing.
Result<json> PrepareWallet(const Services& s, const std::string&, const json& args) {
    PEBBLE_TRY(token, TextArg(args, "token"));
    if (token->empty())
        return Answer("connectWallet", false, "Please connect your wallet first");
    auto account = s.wallet->CheckToken(*token);
    if (!account)
        return Answer("connectWallet", false, "Your wallet connection was refused; please connect again");
    return json{{"email", account->email}};
}

// From now on the player's wallet withdrawals go to this account only.
Result<json> ConnectWallet(FunctionContext& c) {
    const std::string email = c.prepared.value("email", "");
    c.tx.Exec("UPDATE players SET wallet_email = ? WHERE id = ?", {email, c.player_id});
    return Answer("connectWallet", true, email);
}

}  // namespace

void RegisterAccountLinkFunctions(FunctionRegistry& r) {
    r.Add("getUserData", LinkAccount, PrepareLink);
    r.Add("connectWallet", ConnectWallet, PrepareWallet);
}

}  // namespace pebble
