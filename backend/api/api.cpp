/*
 * Turns one HTTP request into one HTTP response. Handle gives the request an id, refuses an
 * oversized body and lets Route choose a handler by path and method; what comes back is a response
 * or an Error, which ErrorResponse turns into JSON. Under /v1, everything but device sign-in
 * passes Authorize first, and the handlers take the player id from it, not from the body or query.
 * Handlers check their input, then do their database work in a transaction lambda and answer 200
 * only once it has succeeded. The session cache, rate limiter and function registry belong to the
 * Api and are shared by its requests.
 */
#include "backend/api/api.h"

#include <chrono>

#include "backend/core/calendar.h"
#include "backend/core/crypto.h"
#include "backend/core/log.h"
#include "backend/functions/registry.h"
#include "backend/model/accounts.h"
#include "backend/model/items.h"
#include "backend/model/leaderboards.h"
#include "backend/model/ledger.h"
#include "backend/model/runs.h"
#include "backend/providers/providers.h"

namespace pebble {

using nlohmann::json;

// Dumps compact JSON with non-ASCII text left as it is. The replace handler matters: by default
// dump throws on a string that is not valid UTF-8, and one such stored name would turn a whole
// answer into an internal error.
HttpResponse JsonResponse(int status, const json& body) {
    HttpResponse r;
    r.status = status;
    r.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
    return r;
}

// The one place where an Error becomes an HTTP answer.
HttpResponse ErrorResponse(const Error& error) {
    // The message goes to the client word for word, so the text given to Fail must never hold a
    // secret or an internal detail.
    HttpResponse r =
        JsonResponse(HttpStatus(error.code),
                     json{{"error", {{"code", ToString(error.code)}, {"message", error.message}}}});
    // Busy for now (the run verifier's queue is full): the client sends the request again later.
    if (error.code == ErrorCode::Unavailable)
        r.headers.emplace_back("Retry-After", "1");
    return r;
}

// Cuts the path to 200 bytes before it is logged and puts '?' in place of control characters, so
// that a line break in a path cannot start a log line of its own.
std::string PathForLog(const std::string& path) {
    std::string out = path.substr(0, 200);
    // Without the cast, a platform where char is signed would see bytes from 0x80 up as negative,
    // so below 0x20, and would turn UTF-8 text into question marks.
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return out;
}

namespace {
// Whether a JSON text holds a NUL character ("\u0000"); a raw NUL byte is not valid JSON anyway.
// PostgreSQL ends a text at a NUL, so such a text could name another player's device or account.
bool HasEscapedNul(const std::string& text) {
    // Scans the raw text, since after parsing the escape would already be a real NUL inside a
    // string. Stopping one short of the end is enough: a final backslash has nothing to escape.
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '\\')
            continue;
        // The one spelling to look for: JSON takes only a small u, and four zeros have no upper or
        // lower case. Near the end of the text compare sees fewer characters and simply does not
        // match.
        if (text.compare(i + 1, 5, "u0000") == 0)
            return true;
        ++i;  // skips the escaped character, so "\\u0000" (a backslash, then "u0000") is no NUL
    }
    return false;
}
}  // namespace

// Gives a JSON object or a BadRequest, so callers can look up keys without checking the type
// again. An array, a number or an empty body is refused here.
Result<json> ParseObject(const std::string& body) {
    if (body.empty())
        return Fail(ErrorCode::BadRequest, "the request body must be a JSON object");
    if (HasEscapedNul(body))
        return Fail(ErrorCode::BadRequest, "text must not contain a NUL character");
    // The parser's own message may quote the body, which can hold a secret; say only where it broke.
    json j = json::parse(body, nullptr, false);
    // With exceptions turned off, a syntax error comes back as a discarded value, which has to be
    // caught before the value is used.
    if (j.is_discarded())
        return Fail(ErrorCode::BadRequest, "the request body is not valid JSON");
    if (!j.is_object())
        return Fail(ErrorCode::BadRequest, "the request body must be a JSON object");
    return j;
}

namespace {

// Empty segments are dropped, so "/v1//account/" gives {"v1", "account"} and routes like
// "/v1/account". The path "/" gives an empty list, hence the size checks in Route before any part
// is read.
std::vector<std::string> SplitPath(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < path.size()) {
        if (path[i] == '/') {
            ++i;
            continue;
        }
        const size_t j = path.find('/', i);
        parts.push_back(path.substr(i, j == std::string::npos ? std::string::npos : j - i));
        if (j == std::string::npos)
            break;
        i = j;
    }
    return parts;
}

// Only a missing parameter takes the fallback, which is not checked against lo and hi; one that is
// present but empty or malformed is an error. Both bounds are allowed values.
Result<int64_t> QueryInt(const HttpRequest& req, const char* name, int64_t fallback, int64_t lo, int64_t hi) {
    auto it = req.query.find(name);
    if (it == req.query.end())
        return fallback;
    const std::string& t = it->second;
    // Digits only, so a sign or a space is refused, while "007" reads as 7. Nine digits reach at
    // most 999999999, so stoll below can neither throw nor overflow.
    if (t.empty() || t.size() > 9 || t.find_first_not_of("0123456789") != std::string::npos)
        return Fail(ErrorCode::BadRequest,
                    std::string("query parameter '") + name + "' must be a whole number");
    const int64_t v = std::stoll(t);
    if (v < lo || v > hi)
        return Fail(ErrorCode::BadRequest, std::string("query parameter '") + name + "' must be from " +
                                               std::to_string(lo) + " to " + std::to_string(hi));
    return v;
}

// Reads within the caller's transaction, so sign-in reports the currencies as they stand after its
// own writes.
json CurrencyJson(Tx& tx, const std::string& player, int64_t now_ms) {
    return json{{"PT", GetBalance(tx, player, kSats)}, {"SR", SatsRedeemedToday(tx, player, now_ms)}};
}

ApiResult MethodNotAllowed() {
    return Fail(ErrorCode::MethodNotAllowed, "method not allowed on this path");
}

}  // namespace

// One limiter serves both sign-ins and players; the "addr:" and "player:" prefixes on its keys
// keep their counts apart. The functions are registered here, before any request can be routed to
// them.
Api::Api(Services& services)
    : s_(services), limiter_(services.settings.rate_per_second, services.settings.rate_burst) {
    RegisterPointFunctions(functions_);
    RegisterEconomyFunctions(functions_);
}

HttpResponse Api::Handle(const HttpRequest& req) {
    const auto started = std::chrono::steady_clock::now();
    const std::string request_id = LabelHex(8);
    // Stays in place when Route throws: the catch only logs, and the client gets this plain error
    // with a request id that leads to the log entry.
    ApiResult result = Fail(ErrorCode::Internal, "internal error");
    if (req.body.size() > s_.settings.max_body_bytes) {
        result = Fail(ErrorCode::PayloadTooLarge, "the request body is larger than " +
                                                      std::to_string(s_.settings.max_body_bytes) + " bytes");
    } else {
        try {
            result = Route(req, request_id);
        } catch (const std::exception& e) {
            // Only a fault of our own gets here (the JSON layer, an allocation): the store's errors
            // are values by now. The client hears as little as of any other internal error.
            Log::Err("request " + request_id + " failed: " + e.what());
        }
    }
    HttpResponse res = result ? std::move(*result) : ErrorResponse(result.error());
    res.headers.emplace_back("X-Request-Id", request_id);
    const auto us =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started)
            .count();
    // Only method, path and outcome: the query and headers may carry codes or tickets.
    const auto hundredths = (us + 5) / 10;
    // The time is in hundredths of a millisecond, rounded: 5047 us gives 505, so 5 whole and 5
    // cents. The extra zero makes that "5.05ms" instead of "5.5ms".
    const auto cents = hundredths % 100;
    const std::string ms =
        std::to_string(hundredths / 100) + (cents < 10 ? ".0" : ".") + std::to_string(cents) + "ms";
    // A path we could not route is not echoed: a client may have put anything into it.
    const std::string path = res.status == 404 ? std::string("(unknown path)") : PathForLog(req.path);
    Log::Info(req.method + " " + path + " " + std::to_string(res.status) + " " + ms + " id=" + request_id);
    return res;
}

void Api::CancelOutsideCalls() {
    s_.payouts->CancelCalls();
    s_.wallet->CancelCalls();
}

// Finds the player behind a session ticket, in one of two ways. Normally it reads the session in a
// transaction of its own and judges it. When the caller passes a guard, the store can defer it and
// the ticket's hash is remembered, it returns the remembered player at once and arms the guard;
// that player is provisional until RunGuard has passed.
Result<std::string> Api::Authorize(const HttpRequest& req, GuardRead* guard) {
    auto it = req.headers.find("authorization");
    if (it == req.headers.end() || it->second.rfind("Bearer ", 0) != 0)
        return Fail(ErrorCode::Unauthorized, "an Authorization: Bearer <session_ticket> header is required");
    const std::string ticket = it->second.substr(7);
    if (ticket.empty() || ticket.size() > 200)
        return Fail(ErrorCode::Unauthorized, "a session ticket is required");
    // The cache and the session query both work with this hash, not with the ticket itself.
    const std::string hash = Sha256Hex(ticket);
    const int64_t now = s_.clock->NowMs();
    const bool ahead = guard && s_.db->DefersGuards();
    if (ahead) {
        // The lambda runs after this method has returned, so it holds copies of the hash, player
        // and time. Expiry is therefore judged by the time of the request, not by when the read
        // comes back.
        if (auto player = sessions_.Find(hash)) {
            *guard = GuardRead{SessionRead(),
                               {hash},
                               [this, hash, player = *player, now](const QueryResult& read) -> Status {
                                   auto found = JudgeSession(read, now);
                                   if (found && *found == player)
                                       return Ok();
                                   // The remembered entry proved wrong, so it is dropped, and the
                                   // next request with this ticket takes the full read below. A
                                   // session that now names another player is refused as well.
                                   sessions_.Forget(hash);
                                   return found ? Fail(ErrorCode::Unauthorized, "unknown session ticket")
                                                : found.error();
                               }};
            // The store is handed a pointer to the caller's guard, so the guard must stay where it
            // is until ClearGuard.
            s_.db->DeferGuard(guard);
            return *player;
        }
    }
    auto player = TransactValue<std::string>(
        *s_.db, TxKind::Statement, [&](Tx& tx) { return JudgeSession(tx.Exec(SessionRead(), {hash}), now); });
    // Only a session just judged good is remembered, and only for calls that could have used the
    // guard; other routes neither read nor fill the cache.
    if (player && ahead)
        sessions_.Remember(hash, *player);
    return player;
}

namespace {
// The request's guard read, withdrawn from the store when the request is done with it.
class GuardScope {
  public:
    explicit GuardScope(Database& db) : db_(db) {}
    // Runs on every way out of Route, also when nothing was deferred, so the store is not left
    // with a pointer to a guard that is gone.
    ~GuardScope() { db_.ClearGuard(); }
    // A copy would clear the store's guard a second time and hold a read at another address than
    // the one deferred.
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;
    GuardRead* get() { return &read_; }
    // Whether Authorize armed it (a read sent ahead has a statement).
    bool armed() const { return !read_.sql.empty(); }

  private:
    Database& db_;
    GuardRead read_;
};
}  // namespace

// The order of the checks is part of the behaviour: the session comes first, then the player's
// rate limit, then path and method. Without a good session, an unknown /v1 path or a wrong method
// therefore answers as unauthorized, not as not found or not allowed.
ApiResult Api::Route(const HttpRequest& req, const std::string& request_id) {
    const auto parts = SplitPath(req.path);
    const std::string& m = req.method;
    // Compared with the raw path, so "/healthz/" does not match. It needs no session and is not
    // rate limited.
    if (req.path == "/healthz")
        return m == "GET" ? JsonResponse(200, json{{"status", "ok"}}) : MethodNotAllowed();

    if (parts.size() >= 2 && parts[0] == "v1") {
        if (parts.size() == 3 && parts[1] == "auth" && parts[2] == "device") {
            if (m != "POST")
                return MethodNotAllowed();
            // No player is known yet, so sign-ins are counted by the caller's address.
            if (!limiter_.Allow("addr:" + req.remote_addr))
                return Fail(ErrorCode::RateLimited, "too many requests");
            return SignInDevice(req);
        }
        // A function call's session read may go out with its transaction's first statement: one
        // round trip fewer. Whatever the call answers, a refused session answers 401 instead.
        const bool function_call = parts.size() == 3 && parts[1] == "functions" && m == "POST";
        GuardScope guard(*s_.db);
        auto player = Authorize(req, function_call ? guard.get() : nullptr);
        if (!player)
            return player.error();
        if (guard.armed()) {
            // Reached only when the player came from the cache. The answer is held until RunGuard
            // has judged the session, and that goes for the rate limit's refusal too, where
            // CallFunction never ran.
            ApiResult answer = limiter_.Allow("player:" + *player)
                                   ? CallFunction(req, *player, parts[2], request_id, guard.get())
                                   : ApiResult(Fail(ErrorCode::RateLimited, "too many requests"));
            PEBBLE_TRY(session, RunGuard(*s_.db, *guard.get()));
            return answer;
        }
        // From here on the session has already been read and judged, so a function call that comes
        // this way passes no guard.
        if (!limiter_.Allow("player:" + *player))
            return Fail(ErrorCode::RateLimited, "too many requests");
        if (parts.size() == 2 && parts[1] == "account")
            return m == "GET" ? GetAccount(*player) : MethodNotAllowed();
        if (parts.size() == 3 && parts[1] == "account" && parts[2] == "display-name")
            return m == "PUT" ? PutDisplayName(req, *player) : MethodNotAllowed();
        if (parts.size() == 2 && parts[1] == "statistics")
            return m == "POST" ? PostStatistics(req, *player) : MethodNotAllowed();
        if (parts.size() == 3 && parts[1] == "leaderboards")
            return m == "GET" ? GetLeaderboard(req, *player, parts[2], false) : MethodNotAllowed();
        if (parts.size() == 4 && parts[1] == "leaderboards" && parts[3] == "around-me")
            return m == "GET" ? GetLeaderboard(req, *player, parts[2], true) : MethodNotAllowed();
        if (parts.size() == 2 && parts[1] == "inventory")
            return m == "GET" ? GetInventory(*player) : MethodNotAllowed();
        if (parts.size() == 3 && parts[1] == "functions")
            return m == "POST" ? CallFunction(req, *player, parts[2], request_id, nullptr)
                               : MethodNotAllowed();
        return Fail(ErrorCode::NotFound, "no such route");
    }
    // A path of two or more parts under v1 has returned by now, so the sandbox cannot take over
    // one of those routes. An empty result means the path is not the sandbox's either.
    if (s_.settings.sandbox) {
        if (auto r = HandleSandbox(s_, req))
            return std::move(*r);
    }
    return Fail(ErrorCode::NotFound, "no such route");
}

// Signs a device in and opens a session for it. create_account may be left out and then counts as
// false. The keys are checked with contains first because reading a missing key of a const json is
// undefined.
ApiResult Api::SignInDevice(const HttpRequest& req) {
    auto body = ParseObject(req.body);
    if (!body)
        return body.error();
    const json& b = *body;
    if (!b.contains("title_id") || !b["title_id"].is_string())
        return Fail(ErrorCode::BadRequest, "title_id must be text");
    if (!b.contains("device_id") || !b["device_id"].is_string())
        return Fail(ErrorCode::BadRequest, "device_id must be text");
    if (b.contains("create_account") && !b["create_account"].is_boolean())
        return Fail(ErrorCode::BadRequest, "create_account must be true or false");
    if (b["title_id"].get<std::string>() != s_.settings.title_id)
        return Fail(ErrorCode::Forbidden, "unknown title_id");
    const std::string device = b["device_id"].get<std::string>();
    if (device.empty() || device.size() > 128)
        return Fail(ErrorCode::BadRequest, "device_id must be 1 to 128 characters");
    const bool create = b.value("create_account", false);
    const int64_t now = s_.clock->NowMs();
    std::string ticket, player;
    // Account, session and currencies share one write transaction, so a failure in any of them
    // leaves no account without its session. The ticket and player are carried out through the
    // outer variables and used only after success.
    auto answer = TransactValue<json>(*s_.db, TxKind::Write, [&](Tx& tx) -> Result<json> {
        PEBBLE_TRY(signin,
                   pebble::SignInDevice(tx, device, create, now,
                                        {req.remote_addr, s_.settings.accounts_per_address_per_hour}));
        ticket = CreateSession(tx, signin->player_id, now, s_.settings.session_ttl_seconds);
        player = signin->player_id;
        return json{{"player_id", signin->player_id},
                    {"session_ticket", ticket},
                    {"newly_created", signin->newly_created},
                    {"virtual_currency", CurrencyJson(tx, signin->player_id, now)}};
    });
    if (!answer)
        return answer.error();
    // The new session is known valid: its first call can already send the session read with its
    // transaction's first statement (see Authorize).
    if (s_.db->DefersGuards())
        sessions_.Remember(Sha256Hex(ticket), player);
    return JsonResponse(200, *answer);
}

// A player without a display name gets a JSON null, so the key is present either way.
ApiResult Api::GetAccount(const std::string& player) {
    auto answer = TransactValue<json>(*s_.db, TxKind::Read, [&](Tx& tx) -> Result<json> {
        auto name = DisplayName(tx, player);
        return json{{"player_id", player}, {"display_name", name ? json(*name) : json(nullptr)}};
    });
    if (!answer)
        return answer.error();
    return JsonResponse(200, *answer);
}

ApiResult Api::PutDisplayName(const HttpRequest& req, const std::string& player) {
    auto body = ParseObject(req.body);
    if (!body)
        return body.error();
    if (!body->contains("display_name") || !(*body)["display_name"].is_string())
        return Fail(ErrorCode::BadRequest, "display_name must be text");
    const std::string name = (*body)["display_name"].get<std::string>();
    // The rules for a name are left to SetDisplayName; its error reaches the client unchanged, and
    // on success the name is echoed as it was sent.
    Status st = s_.db->Transact(TxKind::Write, [&](Tx& tx) { return SetDisplayName(tx, player, name); });
    if (!st)
        return st.error();
    return JsonResponse(200, json{{"player_id", player}, {"display_name", name}});
}

ApiResult Api::PostStatistics(const HttpRequest& req, const std::string& player) {
    auto body = ParseObject(req.body);
    if (!body)
        return body.error();
    // On a json that is not const, a missing key is added as null, which the is_array check then
    // refuses like any other wrong type.
    const json& list = (*body)["statistics"];
    if (!list.is_array() || list.empty() || list.size() > 20)
        return Fail(ErrorCode::BadRequest, "statistics must be a list of 1 to 20 {name, value} entries");
    std::vector<StatisticPost> updates;
    // The whole list is checked before the transaction opens, so one bad entry refuses the request
    // and nothing is written.
    for (const json& e : list) {
        if (!e.is_object() || !e.contains("name") || !e["name"].is_string() || !e.contains("value") ||
            !e["value"].is_number_integer())
            return Fail(ErrorCode::BadRequest, "each statistic needs a text name and an integer value");
        const BoardSettings* board = s_.settings.FindBoard(e["name"].get<std::string>());
        if (!board)
            return Fail(ErrorCode::BadRequest, "unknown statistic");
        // Being an integer is not enough: 3000000000 passes is_number_integer and fits 64 bits,
        // but is above 2147483647 and is refused.
        const std::optional<int64_t> v = JsonInt64(e["value"]);
        if (!v || *v < -2147483648LL || *v > 2147483647LL)
            return Fail(ErrorCode::BadRequest, "statistic values are 32-bit integers");
        updates.push_back(StatisticPost{board, *v});
    }
    const int64_t now = s_.clock->NowMs();
    Status st = s_.db->Transact(TxKind::Write, [&](Tx& tx) -> Status {
        // A score is a level won: none above the best the server has seen won in a replay.
        const int64_t best = BestVerifiedLevel(tx, player);
        // Every value is compared before any is posted. With a best level of 40, posting 12 and 41
        // refuses both.
        for (const StatisticPost& u : updates) {
            if (u.value > best)
                return Fail(ErrorCode::BadRequest,
                            "score above the best verified level (" + std::to_string(best) + ")");
        }
        pebble::PostStatistics(tx, s_.settings, player, updates, now);
        return Ok();
    });
    if (!st)
        return st.error();
    return JsonResponse(200, json{{"updated", updates.size()}});
}

// Serves the top list and the player's surroundings with the same answer format. A bad start is
// refused in both, though only the top list is read from that position.
ApiResult Api::GetLeaderboard(const HttpRequest& req, const std::string& player, const std::string& name,
                              bool around_me) {
    const BoardSettings* board = s_.settings.FindBoard(name);
    if (!board)
        return Fail(ErrorCode::NotFound, "unknown leaderboard");
    auto start = QueryInt(req, "start", 0, 0, 1000000);
    if (!start)
        return start.error();
    auto max = QueryInt(req, "max", 10, 1, 100);
    if (!max)
        return max.error();
    const int64_t now_s = s_.clock->NowSeconds();
    // The period and next_reset come from the same now_s, so an answer built across a reset still
    // describes one period.
    const int64_t period = PeriodId(board->reset, now_s);
    auto answer = TransactValue<json>(*s_.db, BoardReadKind(around_me, *start), [&](Tx& tx) -> Result<json> {
        auto entries = around_me ? EntriesAround(tx, board->name, period, player, *max)
                                 : TopEntries(tx, board->name, period, *start, *max);
        json list = json::array();
        for (const auto& e : entries) {
            list.push_back(json{{"position", e.position},
                                {"player_id", e.player_id},
                                {"display_name", e.display_name ? json(*e.display_name) : json(nullptr)},
                                {"value", e.value}});
        }
        // A board without a next reset reports null.
        const auto next = NextReset(board->reset, now_s);
        return json{{"entries", list},
                    {"version", period},
                    {"next_reset", next ? json(FormatIsoUtc(*next)) : json(nullptr)}};
    });
    if (!answer)
        return answer.error();
    return JsonResponse(200, *answer);
}

// Items and balances are read in one transaction, so both come from the same read of the store.
ApiResult Api::GetInventory(const std::string& player) {
    const int64_t now = s_.clock->NowMs();
    auto answer = TransactValue<json>(*s_.db, TxKind::Read, [&](Tx& tx) -> Result<json> {
        json items = json::array();
        for (const Item& it : ListItems(tx, player)) {
            // Purchase times are stored in milliseconds while FormatIsoUtc is given seconds; the
            // division drops the fraction, so 1999 ms becomes second 1.
            items.push_back(json{{"item_id", it.item_id},
                                 {"item_instance_id", it.instance_id},
                                 {"item_class", it.item_class},
                                 {"purchase_date", FormatIsoUtc(it.purchase_date_ms / 1000)},
                                 {"display_name", it.display_name}});
        }
        return json{{"items", items}, {"virtual_currency", CurrencyJson(tx, player, now)}};
    });
    if (!answer)
        return answer.error();
    return JsonResponse(200, *answer);
}

}  // namespace pebble
