/*
 * Turns typed calls into HTTP requests and the JSON answers back into typed results. Calls that
 * need a session go through Authed, which adds the ticket by way of Send, renews an expired
 * session and hands the parsed answer to the reader given by the call. LoginWithCustomId uses Send
 * directly and is the one place that stores the ticket and player id. The callbacks hold a plain
 * pointer to the client, so it must outlive the requests it has under way.
 */
#include "platform/BackendClient.h"

#include <algorithm>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "engine/Assert.h"
#include "engine/Log.h"
#include "platform/JsonReader.h"
#include "platform/UriEscape.h"

namespace platform {

namespace {

// Invalid UTF-8 in a typed text is replaced rather than thrown on.
template <class Json>
std::string Dump(const Json& value) {
    // -1 keeps the text on one line, and `false` leaves non-ASCII characters as UTF-8 instead of
    // escaping them.
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace

void FunctionRequest::SetArgs(const nlohmann::ordered_json& value) {
    args = Dump(value);
}

namespace {

BackendError BadAnswer(const std::string& what) {
    BackendError e;
    e.kind = BackendError::Kind::BadAnswer;
    e.message = what;
    return e;
}

// Reads a balance object by currency code. A value that is not an object gives an empty map, and
// an amount the reader does not accept is left out, so callers must expect a code to be missing.
std::map<std::string, int64_t> Currencies(const nlohmann::json& value, const char* context) {
    std::map<std::string, int64_t> out;
    if (!value.is_object()) {
        return out;
    }
    JsonReader r(value, context);
    for (const auto& [code, amount] : value.items()) {
        int64_t v = 0;
        if (r.Field(code.c_str(), v)) {
            out[code] = v;
        }
    }
    return out;
}

// Gives the plain public entry a Read method, so that Leaderboard can read a whole list through
// JsonReader and then move the entries out.
struct EntryRecord {
    LeaderboardEntry e;
    void Read(JsonReader& r) {
        r.Field("position", e.position);
        r.Field("display_name", e.displayName);
        r.Field("player_id", e.playerId);
        r.Field("value", e.value);
    }
};

// The account answer, as both the account query and the name change return it.
AccountInfo ReadAccount(const nlohmann::json& a, const char* context) {
    AccountInfo info;
    JsonReader r(a, context);
    r.Field("player_id", info.playerId);
    r.Field("display_name", info.displayName);
    return info;
}

// The same kind of wrapper for inventory items, unpacked in GetInventory.
struct ItemRecord {
    InventoryItem i;
    void Read(JsonReader& r) {
        r.Field("item_id", i.itemId);
        r.Field("item_instance_id", i.itemInstanceId);
        r.Field("item_class", i.itemClass);
        r.Field("purchase_date", i.purchaseDate);
        r.Field("display_name", i.displayName);
    }
};

}  // namespace

std::string BackendError::Report() const {
    switch (kind) {
        case Kind::Connection:
            return "cannot reach the backend: " + message;
        case Kind::Http:
            // Empty parts vanish together with their separators: status 409 with code "conflict"
            // and message "name taken" gives "HTTP 409 conflict: name taken", and status 502 with
            // neither gives "HTTP 502".
            return "HTTP " + std::to_string(status) + (code.empty() ? "" : " " + code) +
                   (message.empty() ? "" : ": " + message);
        case Kind::BadAnswer:
            return "unreadable answer from the backend: " + message;
        case Kind::NotSignedIn:
            return "not signed in";
    }
    return message;
}

BackendError ErrorOf(const HttpResult& result) {
    BackendError e;
    if (result.outcome == HttpOutcome::ConnectionError) {
        e.kind = BackendError::Kind::Connection;
        e.message = result.error;
        return e;
    }
    e.kind = BackendError::Kind::Http;
    e.status = result.status;
    // Parsed with exceptions off: a body that is not JSON, such as a proxy's HTML page, yields a
    // discarded value that fails is_object(). The error then carries the status alone.
    nlohmann::json body = nlohmann::json::parse(result.body, nullptr, false);
    if (body.is_object() && body.contains("error") && body["error"].is_object()) {
        JsonReader r(body["error"], "error");
        r.Field("code", e.code);
        r.Field("message", e.message);
    }
    return e;
}

std::optional<int64_t> ParseIsoUtc(const std::string& text) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char z = 0;
    // All seven conversions must succeed, the last being the letter after the seconds. A time with
    // a fraction is refused because that character is then '.', not 'Z'. Second 60 is let through
    // for leap seconds.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &z) != 7 ||
        z != 'Z' || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60) {
        return std::nullopt;
    }
    // Days from civil (H. Hinnant's algorithm).
    const int yy = y - (mo <= 2);
    // An era is 400 years, after which the calendar repeats. Taking 399 off a negative year makes
    // the division round down instead of toward zero.
    const int era = (yy >= 0 ? yy : yy - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(yy - era * 400);
    // Years are counted from March, so January and February belong to the year before and the leap
    // day comes last. March 11 gives 2 / 5 + 11 - 1 = day 10.
    const unsigned doy = static_cast<unsigned>((153 * (mo + (mo > 2 ? -3 : 9)) + 2) / 5 + d - 1);
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 146097 is the number of days in an era, and 719468 the days from 0000-03-01 to 1970-01-01.
    // For 2024-03-11, era 5 and day 8776 within it give 730485 + 8776 - 719468 = 19793, which is
    // 1710115200 seconds at midnight.
    const int64_t days = static_cast<int64_t>(era) * 146097 + static_cast<int64_t>(doe) - 719468;
    return days * 86400 + h * 3600 + mi * 60 + s;
}

BackendClient::BackendClient(HttpClient& http, std::string address, std::string titleId)
    : http_(http), address_(std::move(address)), titleId_(std::move(titleId)) {
    // The request paths begin with a slash, so one left at the end of the address would be
    // doubled. The empty() test comes first because back() must not be called on an empty string.
    while (!address_.empty() && address_.back() == '/') {
        address_.pop_back();
    }
}

void BackendClient::Send(std::string method, const std::string& path, std::string body, bool auth,
                         Owner owner, std::function<void(const HttpResult&)> done) {
    HttpRequest rq;
    rq.method = std::move(method);
    rq.url = address_ + path;
    rq.body = std::move(body);
    // A total below 3 s also shortens the connect limit: 8 s allows 3 s for connecting, 2 s allows
    // 2 s.
    rq.connectTimeout = std::min<std::chrono::milliseconds>(std::chrono::seconds(3), timeout_);
    rq.totalTimeout = timeout_;
    rq.headers.emplace_back("Content-Type", "application/json");
    rq.headers.emplace_back("Accept", "application/json");
    if (auth) {
        rq.headers.emplace_back("Authorization", "Bearer " + ticket_);
    }
    http_.Send(std::move(rq), std::move(owner), std::move(done));
}

void BackendClient::LoginWithCustomId(const std::string& customId, bool createAccount,
                                      const CombinedInfoRequest& info, Owner owner,
                                      Callback<LoginResult> done, ErrorCallback failed) {
    // Remembered before the answer arrives, so even after a failed sign-in Authed still has an
    // identifier to try again with. On a renewal the argument is customId_ itself, and assigning a
    // string to itself leaves it unchanged.
    customId_ = customId;
    createAccount_ = createAccount;
    nlohmann::json body = {
        {"title_id", titleId_}, {"device_id", customId}, {"create_account", createAccount}};
    Send("POST", "/v1/auth/device", body.dump(), false, std::move(owner),
         [this, info, done = std::move(done), failed = std::move(failed)](const HttpResult& r) {
             if (!r.ok()) {
                 failed(ErrorOf(r));
                 return;
             }
             std::string error;
             std::optional<nlohmann::json> answer = ParseJson(r.body, &error);
             if (!answer || !answer->is_object()) {
                 failed(BadAnswer("sign-in: " + (answer ? std::string("not an object") : error)));
                 return;
             }
             JsonReader reader(*answer, "sign-in");
             LoginResult result;
             std::string ticket;
             // Checked before any member is written, so an incomplete answer leaves the earlier
             // ticket and player id in place.
             if (!reader.Field("session_ticket", ticket) || ticket.empty() ||
                 !reader.Field("player_id", result.playerId)) {
                 failed(BadAnswer("sign-in: no session in the answer"));
                 return;
             }
             reader.Field("newly_created", result.newlyCreated);
             // A renewal from Authed passes an empty request, so balances are not read there.
             if (info.getUserVirtualCurrency) {
                 result.virtualCurrency =
                     Currencies(reader.Raw("virtual_currency"), "sign-in.virtual_currency");
             }
             // Stored before `done` runs, because the renewal in Authed repeats its call from
             // inside that callback and needs the new ticket.
             ticket_ = std::move(ticket);
             playerId_ = result.playerId;
             done(result);
         });
}

// Sends a request at most twice. The repeat passes mayRenew as false, so a second 401 reaches
// `failed` as an ordinary HTTP error instead of starting another sign-in.
void BackendClient::Authed(const std::string& method, const std::string& path, const std::string& body,
                           const Owner& owner, Parse parse, ErrorCallback failed, bool mayRenew) {
    // An identifier without a ticket is enough to go on: the request is sent with an empty ticket,
    // and a 401 then leads into the sign-in below.
    if (ticket_.empty() && customId_.empty()) {
        // Delivered like every answer: in a later frame, never from inside this call.
        BackendError e;
        e.kind = BackendError::Kind::NotSignedIn;
        auto deliver = [failed, e] { failed(e); };
        if (owner) {
            http_.world().Post(owner, deliver);
        } else {
            http_.world().Post(deliver);
        }
        return;
    }
    // The method, path and body are captured by value, since the caller's references may be gone
    // by the time the answer comes and the repeat needs them again.
    Send(method, path, body, true, owner,
         [this, method, path, body, owner, parse = std::move(parse), failed = std::move(failed),
          mayRenew](const HttpResult& r) mutable {
             if (r.outcome == HttpOutcome::HttpError && r.status == 401 && mayRenew && !customId_.empty()) {
                 engine::Log::Info("the backend session has expired: signing in again");
                 // `failed` is copied into both callbacks because either may be the one that runs.
                 // If the sign-in itself fails, the caller gets that error and not the 401.
                 LoginWithCustomId(
                     customId_, createAccount_, {}, owner,
                     [this, method, path, body, owner, parse, failed](const LoginResult&) {
                         Authed(method, path, body, owner, parse, failed, false);
                     },
                     [failed](const BackendError& e) { failed(e); });
                 return;
             }
             if (!r.ok()) {
                 failed(ErrorOf(r));
                 return;
             }
             std::string error;
             std::optional<nlohmann::json> answer = ParseJson(r.body, &error);
             if (!answer) {
                 failed(BadAnswer(path + ": " + error));
                 return;
             }
             // Only the JSON syntax has been checked by now; whether the answer has the right
             // shape is left to each reader.
             parse(*answer);
         });
}

void BackendClient::GetAccountInfo(const Owner& owner, Callback<AccountInfo> done, ErrorCallback failed) {
    Authed(
        "GET", "/v1/account", "", owner,
        [done = std::move(done)](const nlohmann::json& a) { done(ReadAccount(a, "account")); },
        std::move(failed));
}

void BackendClient::UpdateDisplayName(const std::string& name, const Owner& owner, Callback<AccountInfo> done,
                                      ErrorCallback failed) {
    nlohmann::json body = {{"display_name", name}};
    Authed(
        "PUT", "/v1/account/display-name", Dump(body), owner,
        [done = std::move(done)](const nlohmann::json& a) { done(ReadAccount(a, "display-name")); },
        std::move(failed));
}

void BackendClient::UpdateStatistics(const std::vector<StatisticUpdate>& stats, const Owner& owner,
                                     Callback<bool> done, ErrorCallback failed) {
    // Made an array explicitly, so an empty list of updates is sent as [] and not as null.
    nlohmann::json list = nlohmann::json::array();
    for (const StatisticUpdate& s : stats) {
        list.push_back({{"name", s.name}, {"value", s.value}});
    }
    nlohmann::json body = {{"statistics", list}};
    // The content of the answer is not looked at: a success status with readable JSON counts as
    // done, and the callback never receives false.
    Authed(
        "POST", "/v1/statistics", Dump(body), owner,
        [done = std::move(done)](const nlohmann::json&) { done(true); }, std::move(failed));
}

void BackendClient::Leaderboard(const std::string& path, const Owner& owner, Callback<LeaderboardResult> done,
                                ErrorCallback failed) {
    // The answer's reader keeps its own copy: arguments of one call are initialised in no set order,
    // so capturing `failed` beside std::move(failed) could capture an emptied function.
    ErrorCallback onBadAnswer = failed;
    Authed(
        "GET", path, "", owner,
        [done = std::move(done), failed = std::move(onBadAnswer)](const nlohmann::json& a) {
            if (!a.is_object()) {
                failed(BadAnswer("leaderboard: not an object"));
                return;
            }
            JsonReader r(a, "leaderboard");
            std::vector<EntryRecord> entries;
            r.List("entries", entries);
            LeaderboardResult result;
            for (EntryRecord& e : entries) {
                result.entries.push_back(std::move(e.e));
            }
            std::optional<std::string> reset;
            r.Field("next_reset", reset);
            if (reset) {
                // An unreadable reset time costs only that field; the entries are still delivered.
                result.nextResetUnix = ParseIsoUtc(*reset);
                if (!result.nextResetUnix) {
                    engine::Log::Warning("leaderboard.next_reset: not an ISO 8601 UTC time; ignored");
                }
            }
            done(result);
        },
        std::move(failed));
}

void BackendClient::GetLeaderboard(const std::string& statistic, int32_t start, int32_t maxResults,
                                   const Owner& owner, Callback<LeaderboardResult> done,
                                   ErrorCallback failed) {
    // The name becomes part of the path, so it is escaped to keep a slash, space or question mark
    // in it from changing the address.
    Leaderboard("/v1/leaderboards/" + EscapeUriComponent(statistic) + "?start=" + std::to_string(start) +
                    "&max=" + std::to_string(maxResults),
                owner, std::move(done), std::move(failed));
}

void BackendClient::GetLeaderboardAroundPlayer(const std::string& statistic, int32_t maxResults,
                                               const Owner& owner, Callback<LeaderboardResult> done,
                                               ErrorCallback failed) {
    // No player is named in the request; the ticket is all that tells the server whose position is
    // meant.
    Leaderboard(
        "/v1/leaderboards/" + EscapeUriComponent(statistic) + "/around-me?max=" + std::to_string(maxResults),
        owner, std::move(done), std::move(failed));
}

void BackendClient::GetInventory(const Owner& owner, Callback<InventoryResult> done, ErrorCallback failed) {
    Authed(
        "GET", "/v1/inventory", "", owner,
        [done = std::move(done)](const nlohmann::json& a) {
            JsonReader r(a, "inventory");
            std::vector<ItemRecord> items;
            r.List("items", items);
            InventoryResult result;
            for (ItemRecord& i : items) {
                result.items.push_back(std::move(i.i));
            }
            result.virtualCurrency = Currencies(r.Raw("virtual_currency"), "inventory.virtual_currency");
            done(result);
        },
        std::move(failed));
}

void BackendClient::ExecuteFunction(const FunctionRequest& request, const Owner& owner,
                                    Callback<FunctionResult> done, ErrorCallback failed) {
    nlohmann::ordered_json body;
    // The stored text is parsed again so that it is nested in the body as JSON and not as a quoted
    // string. Bad text gives a discarded value here instead of an exception, which the assertion
    // below catches.
    body["args"] = nlohmann::ordered_json::parse(request.args, nullptr, false);
    PEBBLE_ASSERT(!body["args"].is_discarded(), "a function's arguments are JSON text");
    body["record_event"] = request.recordEvent;
    Authed(
        "POST", "/v1/functions/" + EscapeUriComponent(request.functionName), Dump(body), owner,
        [done = std::move(done)](const nlohmann::json& a) {
            FunctionResult result;
            // A null result counts as none, the same as a missing one. Any other is turned back
            // into text, so that each caller can read it into its own record type.
            if (a.is_object() && a.contains("function_result") && !a["function_result"].is_null()) {
                result.hasResult = true;
                result.resultJson = Dump(a["function_result"]);
            }
            if (a.is_object() && a.contains("logs") && a["logs"].is_array()) {
                for (const nlohmann::json& line : a["logs"]) {
                    // Text lines are taken without their quotes; any other value is kept as its
                    // JSON text.
                    result.logs.push_back(line.is_string() ? line.get<std::string>() : line.dump());
                }
            }
            done(result);
        },
        std::move(failed));
}

}  // namespace platform
