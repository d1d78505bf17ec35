// Routes of the services the server hosts for local play: the time and probe services, and sandbox
// stand-ins for the payout service (OAuth with PKCE, payments) and the wallet (login, transfers).
#include <algorithm>

#include "backend/api/api.h"
#include "backend/core/calendar.h"
#include "backend/core/crypto.h"
#include "backend/core/log.h"
#include "backend/providers/sandbox.h"

namespace pebble {
namespace {

using nlohmann::json;

// Both kinds of quote are replaced along with the angle brackets, because Hidden puts the result
// inside a double-quoted attribute. Each input character is looked at once, so an ampersand that a
// replacement brings in is not escaped a second time.
std::string HtmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Letters, digits and four marks pass through and any other byte becomes a percent sign and two
// hex digits. Text in UTF-8 is encoded byte by byte, so an e with an acute accent (C3 A9) turns
// into %C3%A9.
std::string UrlEncode(const std::string& s) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // Unsigned on purpose: where char is signed, a byte above 127 would be negative, which isalnum
    // does not accept and which would index in front of the hex table.
    for (unsigned char c : s) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            // The high four bits come first: a slash is 0x2F, so the indexes are 2 and 15 and the
            // output is %2F.
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A parameter from the query or form, or from a JSON body.
std::string Param(const HttpRequest& req, const std::string& name) {
    // The query wins over the body, even when its value is empty.
    if (auto it = req.query.find(name); it != req.query.end())
        return it->second;
    // Only a body whose very first character is a brace is tried as JSON. A form body is not
    // parsed here, so its fields have to be in req.query already.
    if (!req.body.empty() && req.body[0] == '{') {
        // With exceptions switched off, malformed JSON gives a discarded value, which fails the
        // is_object test below instead of throwing.
        json j = json::parse(req.body, nullptr, false);
        if (j.is_object() && j.contains(name) && j[name].is_string())
            return j[name].get<std::string>();
    }
    // A missing parameter, one that is not a string and an empty one look the same to the caller,
    // so the handlers test for empty.
    return {};
}

// The scheme must match in case and be followed by one space; the token is whatever follows those
// 7 characters. Without such a header the result is empty, not an error.
std::string Bearer(const HttpRequest& req) {
    auto it = req.headers.find("authorization");
    if (it == req.headers.end() || it->second.rfind("Bearer ", 0) != 0)
        return {};
    return it->second.substr(7);
}

HttpResponse Text(int status, std::string body, const char* type) {
    HttpResponse r;
    r.status = status;
    r.body = std::move(body);
    r.content_type = type;
    return r;
}

// A browser follows a 302 that answers a form post with a GET, which is how the approve handlers
// send the player back to the client's address.
HttpResponse Redirect(const std::string& to) {
    HttpResponse r = Text(302, "", "text/plain");
    r.headers.emplace_back("Location", to);
    return r;
}

// Joins with an ampersand when the base has a query of its own, so a registered address such as
// app?x=1 keeps its parameter. The query passed in must be percent-encoded already.
std::string WithQuery(const std::string& base, const std::string& query) {
    return base + (base.find('?') == std::string::npos ? "?" : "&") + query;
}

// Only the value is escaped. The name goes into the page as it is, so it must be a fixed word from
// the code, never request data.
std::string Hidden(const std::string& name, const std::string& value) {
    return "<input type=\"hidden\" name=\"" + name + "\" value=\"" + HtmlEscape(value) + "\">";
}

// The approve pages send a code or a wallet token to the redirect address, so it must be one the
// client registered, compared exactly; anything else is refused before a page or a code exists.
std::optional<Error> ForeignRedirect(const std::vector<std::string>& registered, const std::string& to) {
    // Nothing returned means the address may be used. An empty address passes too, so that the two
    // login pages can answer it with their own message about missing parameters.
    if (to.empty() || std::find(registered.begin(), registered.end(), to) != registered.end())
        return std::nullopt;
    return Fail(ErrorCode::BadRequest, "the redirect address is not registered for this client");
}

ApiResult AuthorizePage(const Services& s, const HttpRequest& req) {
    if (auto refused = ForeignRedirect(s.settings.zbd.redirect_uris, Param(req, "redirect_uri")))
        return std::move(*refused);
    const std::string challenge = Param(req, "code_challenge");
    // An S256 challenge is a SHA-256 digest in base64url without padding: 256 bits at 6 bits a
    // character take 43 characters, so another length cannot be one.
    if (Param(req, "code_challenge_method") != "S256" || challenge.size() != 43 ||
        Param(req, "client_id").empty() || Param(req, "redirect_uri").empty())
        return Fail(ErrorCode::BadRequest, "client_id, redirect_uri and an S256 code_challenge are required");
    std::string page =
        "<!doctype html><html><head><title>Sandbox payout login</title></head><body>"
        "<h1>Sandbox payout account</h1><p>This is the local sandbox. Approve to link a test account.</p>"
        "<form method=\"post\" action=\"/sandbox/zbd/v0/oauth2/approve\">";
    // The page stores nothing on the server. These values travel through the form as hidden fields
    // and come back to Approve with the post.
    for (const char* k : {"client_id", "redirect_uri", "code_challenge", "state"})
        page += Hidden(k, Param(req, k));
    page +=
        "<label>Gamertag <input name=\"gamertag\" value=\"sandbox-player\"></label><br>"
        "<label>E-mail <input name=\"email\" value=\"player@sandbox.invalid\"></label><br>"
        "<button type=\"submit\">Approve</button></form></body></html>";
    return Text(200, page, "text/html");
}

ApiResult Approve(Services& s, const HttpRequest& req) {
    // Checked again although the page did so: the hidden field comes back from the client and may
    // differ from what the page was given.
    if (auto refused = ForeignRedirect(s.settings.zbd.redirect_uris, Param(req, "redirect_uri")))
        return std::move(*refused);
    auto code = s.sandbox->Approve(Param(req, "client_id"), Param(req, "redirect_uri"),
                                   Param(req, "code_challenge"), Param(req, "gamertag"), Param(req, "email"));
    if (!code)
        return code.error();
    // Code and state are encoded because either may hold characters that would end or split the
    // query. The state parameter is sent even when it is empty.
    return Redirect(WithQuery(Param(req, "redirect_uri"),
                              "code=" + UrlEncode(*code) + "&state=" + UrlEncode(Param(req, "state"))));
}

// Failures are written out here as OAuth error bodies instead of being returned as an Error, which
// Api::Handle would turn into the API's own error shape.
ApiResult TokenEndpoint(Services& s, const HttpRequest& req) {
    if (Param(req, "grant_type") != "authorization_code")
        return JsonResponse(400, json{{"error", "unsupported_grant_type"}});
    auto token = s.sandbox->Token(Param(req, "client_id"), Param(req, "client_secret"), Param(req, "code"),
                                  Param(req, "code_verifier"), Param(req, "redirect_uri"));
    if (!token) {
        // Unauthorized stands for a client that failed to identify itself and gives 401; any other
        // error code is reported as a bad grant with 400.
        const bool client = token.error().code == ErrorCode::Unauthorized;
        return JsonResponse(client ? 401 : 400, json{{"error", client ? "invalid_client" : "invalid_grant"}});
    }
    return JsonResponse(200, json{{"access_token", *token}, {"token_type", "Bearer"}, {"expires_in", 3600}});
}

// A missing or malformed Authorization header reaches User as an empty token. Whatever error comes
// back, the answer is the same 401.
ApiResult UserEndpoint(Services& s, const HttpRequest& req) {
    auto user = s.sandbox->User(Bearer(req));
    if (!user)
        return JsonResponse(401, json{{"success", false}, {"message", "invalid token"}});
    return JsonResponse(
        200, json{{"success", true},
                  {"data", {{"id", user->user_id}, {"email", user->email}, {"gamertag", user->gamertag}}}});
}

// Serves both payment routes: kind selects which body fields are read and is passed on to Pay,
// while secret and key_header say how the caller proves itself. The header name must be in lower
// case, as the request's header map is.
ApiResult PaymentEndpoint(Services& s, const HttpRequest& req, const std::string& kind,
                          const std::string& secret, const char* key_header) {
    auto k = req.headers.find(key_header);
    // The test for a missing header has to come before the comparison, which reads through the
    // iterator.
    if (!secret.empty() && (k == req.headers.end() || !SecretEquals(k->second, secret)))
        return JsonResponse(401, json{{"success", false}, {"message", "invalid api key"}});
    auto idem = req.headers.find("idempotency-key");
    json body = json::parse(req.body, nullptr, false);
    // The order matters: indexing by name throws on a value that is not an object, so is_object is
    // tested first. An object without an amount gets a null one from the lookup, which fails the
    // integer test, as do 1.0 and "5".
    if (idem == req.headers.end() || idem->second.empty() || !body.is_object() ||
        !body["amount"].is_number_integer())
        return JsonResponse(
            400, json{{"success", false}, {"message", "Idempotency-Key and an integer amount are required"}});
    // The zbd kind pays a gamertag and its currency is fixed; the wallet kind names both target
    // and currency in the body. A field left out is passed on as an empty string.
    const std::string target = kind == "zbd" ? body.value("gamertag", "") : body.value("target", "");
    const std::string currency = kind == "zbd" ? "BTC" : body.value("currency", "");
    PaymentResult r = s.sandbox->Pay(kind, idem->second, target, currency, body["amount"].get<int64_t>());
    if (r.outcome == CallOutcome::Done)
        return JsonResponse(200, json{{"success", true}, {"message", r.message}});
    // A refusal gets a status of its own, 422, so that the caller can tell a payment turned down
    // from an outcome that is neither done nor refused, which gets 503.
    if (r.outcome == CallOutcome::Refused)
        return JsonResponse(422, json{{"success", false}, {"message", r.message}});
    return JsonResponse(503, json{{"success", false}, {"message", r.message}});
}

ApiResult WalletLoginPage(const Services& s, const HttpRequest& req) {
    const std::string redirect = Param(req, "redirectUrl");
    if (auto refused = ForeignRedirect(s.settings.wallet.redirect_uris, redirect))
        return std::move(*refused);
    if (Param(req, "apiKey").empty() || redirect.empty())
        return Fail(ErrorCode::BadRequest, "apiKey and redirectUrl are required");
    // Both buttons are named decision, and a browser sends only the value of the one pressed;
    // WalletApprove tells Connect from Cancel by it.
    std::string page =
        "<!doctype html><html><head><title>Sandbox wallet</title></head><body><h1>Sandbox wallet</h1>"
        "<form method=\"post\" action=\"/sandbox/wallet/approve\">" +
        Hidden("redirectUrl", redirect) + Hidden("state", Param(req, "state")) +
        "<label>E-mail <input name=\"email\" value=\"player@sandbox.invalid\"></label><br>"
        "<button name=\"decision\" value=\"approve\">Connect</button> "
        "<button name=\"decision\" value=\"deny\">Cancel</button></form></body></html>";
    return Text(200, page, "text/html");
}

ApiResult WalletApprove(Services& s, const HttpRequest& req) {
    const std::string redirect = Param(req, "redirectUrl");
    // Tested before ForeignRedirect, which lets an empty address through; there would be nowhere
    // to send the answer.
    if (redirect.empty())
        return Fail(ErrorCode::BadRequest, "redirectUrl is required");
    if (auto refused = ForeignRedirect(s.settings.wallet.redirect_uris, redirect))
        return std::move(*refused);
    json answer;
    const std::string email = Param(req, "email");
    // Only the exact word approve together with an e-mail connects. Anything else counts as a
    // cancelled login, which still redirects, so the client learns that the login is over.
    if (Param(req, "decision") != "approve" || email.empty()) {
        answer = json{{"success", false}, {"message", "The connection was cancelled"}, {"data", nullptr}};
    } else {
        // An empty token is how WalletLogin reports failure. The request then ends in an error and
        // not in a redirect, since there is no answer to carry.
        const std::string token = s.sandbox->WalletLogin(email);
        if (token.empty())
            return Fail(ErrorCode::Unavailable, "the store is not available");
        answer =
            json{{"success", true}, {"message", "Connected"}, {"data", {{"email", email}, {"token", token}}}};
    }
    // The client's state goes back as it came, so the client knows the answer is for its own login.
    std::string query = "response=" + UrlEncode(answer.dump(-1, ' ', false, json::error_handler_t::replace));
    if (const std::string state = Param(req, "state"); !state.empty())
        query += "&state=" + UrlEncode(state);
    return Redirect(WithQuery(redirect, query));
}

ApiResult WalletMe(Services& s, const HttpRequest& req) {
    auto account = s.sandbox->WalletCheck(Bearer(req));
    if (!account)
        return JsonResponse(401, json{{"success", false}, {"message", "invalid token"}});
    return JsonResponse(200, json{{"email", account->email}});
}

}  // namespace

// Method and path must both match exactly, so a known path with the wrong method counts as not
// found here, just like an unknown one.
std::optional<ApiResult> HandleSandbox(Services& s, const HttpRequest& req) {
    const std::string& p = req.path;
    const bool get = req.method == "GET", post = req.method == "POST";
    const int64_t now = s.clock->NowMs();
    if (get && p == "/api/ip")
        return JsonResponse(
            200,
            json{{"datetime", FormatIsoOffset(now)}, {"utc_offset", "+00:00"}, {"unixtime", now / 1000}});
    if (get && p == "/timemanager.php") {
        // A date without "/", then "/", then the time of day.
        const std::string iso = FormatIsoUtc(now / 1000);
        // Takes characters 0 to 9 for the date, skips the separator at 10 and takes 11 to 18 for
        // the time: 2024-05-01T12:34:56Z becomes 2024-05-01/12:34:56. This relies on the
        // fixed-width form of FormatIsoUtc.
        return Text(200, iso.substr(0, 10) + "/" + iso.substr(11, 8), "text/plain");
    }
    if (get && p == "/probe")
        return Text(200, "<!doctype html><html><body>ok</body></html>", "text/html");
    if (get && p == "/sandbox/zbd/v0/oauth2/authorize")
        return AuthorizePage(s, req);
    if (post && p == "/sandbox/zbd/v0/oauth2/approve")
        return Approve(s, req);
    if (post && p == "/sandbox/zbd/v1/oauth2/token")
        return TokenEndpoint(s, req);
    if (get && p == "/sandbox/zbd/v1/oauth2/user")
        return UserEndpoint(s, req);
    if (post && p == "/sandbox/zbd/v0/payments")
        return PaymentEndpoint(s, req, "zbd", s.settings.zbd.client_secret, "apikey");
    // The wallet's web login sits at the root, where a client that knows only the host finds it.
    if (get && (p == "/login" || p == "/sandbox/wallet/login"))
        return WalletLoginPage(s, req);
    if (post && p == "/sandbox/wallet/approve")
        return WalletApprove(s, req);
    if (get && p == "/sandbox/wallet/v1/me")
        return WalletMe(s, req);
    if (post && p == "/sandbox/wallet/v1/transfers")
        return PaymentEndpoint(s, req, "wallet", s.settings.wallet.client_secret, "x-api-key");
    // Differs from a result that holds an Error: that one is a sandbox route's final answer, while
    // this leaves the path to the caller.
    return std::nullopt;
}

}  // namespace pebble
