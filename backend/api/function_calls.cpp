// POST /v1/functions/{name}: idempotency keys, the function's transaction, refusals and the work
// that follows the commit.
#include "api/api.h"
#include "core/log.h"

namespace pebble {

using nlohmann::json;

HttpResponse Api::CallFunction(const HttpRequest& req, const std::string& player, const std::string& name,
                               const std::string& request_id) {
    auto body = ParseObject(req.body.empty() ? std::string("{}") : req.body);
    if (!body)
        return ErrorResponse(body.error());
    // Referred to, not copied: copying a value is recursive, and a client may nest one thousands deep.
    static const json kNoArgs = json::object();
    const json* args_ptr = &kNoArgs;
    if (body->contains("args")) {
        const json& a = (*body)["args"];
        if (a.is_object())
            args_ptr = &a;
        else if (!a.is_null())
            return ErrorResponse(Fail(ErrorCode::BadRequest, "args must be an object or null"));
    }
    const json& args = *args_ptr;
    bool record_event = false;
    if (body->contains("record_event")) {
        const json& r = (*body)["record_event"];
        if (r.is_boolean())
            record_event = r.get<bool>();
        else if (!r.is_null())
            return ErrorResponse(Fail(ErrorCode::BadRequest, "record_event must be true or false"));
    }
    std::string key;
    if (auto it = req.headers.find("idempotency-key"); it != req.headers.end()) {
        key = it->second;
        bool printable = !key.empty() && key.size() <= 128;
        for (char c : key)
            printable = printable && c > 0x20 && c < 0x7f;
        if (!printable)
            return ErrorResponse(
                Fail(ErrorCode::BadRequest, "Idempotency-Key must be 1 to 128 visible characters"));
    }
    const FunctionDef* fn = s_.functions.Find(name);
    if (!fn)
        return ErrorResponse(Fail(ErrorCode::UnknownFunction, "unknown function"));
    json prepared;
    if (fn->prepare) {
        auto p = fn->prepare(s_, player, args);
        if (!p)
            return ErrorResponse(p.error());
        prepared = std::move(*p);
    }

    const int64_t now = s_.clock->NowMs();
    constexpr int64_t kKeyLifetimeMs = 24LL * 3600 * 1000;
    json answer;
    bool replay = false;
    std::vector<std::function<void(json&)>> after;
    Status st = s_.db->Transact(TxKind::Write, [&](Tx& tx) -> Status {
        replay = false;
        after.clear();
        if (!key.empty()) {
            QueryResult prev = tx.Exec(
                std::string("SELECT answer, created_at FROM idempotency WHERE player_id = ? AND key = ?") +
                    tx.ForUpdate(),
                {player, key});
            if (!prev.empty() && prev.rows[0].Int(1) > now - kKeyLifetimeMs) {
                answer = json::parse(prev.rows[0].Text(0), nullptr, false);
                replay = true;
                return Ok();
            }
            if (!prev.empty())
                tx.Exec("DELETE FROM idempotency WHERE player_id = ? AND key = ?", {player, key});
        }
        tx.Exec("SAVEPOINT fn");
        FunctionContext ctx{tx, s_, player, args, now, request_id, prepared, {}, {}};
        Result<json> result = Fail(ErrorCode::FunctionFailed, "the function failed");
        try {
            result = IsRefusal(prepared) ? Result<json>(prepared) : fn->body(ctx);
        } catch (const StoreError&) {
            throw;
        } catch (const std::exception& e) {
            Log::Err("function " + name + " failed: " + e.what());
        }
        if (!result)
            return result.error();
        if (IsRefusal(*result)) {
            // A refusal changes nothing, whatever the function had written before deciding.
            tx.Exec("ROLLBACK TO SAVEPOINT fn");
            ctx.after_commit.clear();
        }
        tx.Exec("RELEASE SAVEPOINT fn");
        if (record_event) {
            tx.Exec("INSERT INTO events (player_id, name, created_at, request_id) VALUES (?, ?, ?, ?)",
                    {player, name, now, request_id});
        }
        answer = json{{"function_result", std::move(*result)}, {"logs", ctx.logs}};
        if (!key.empty()) {
            tx.Exec("INSERT INTO idempotency (player_id, key, created_at, answer) VALUES (?, ?, ?, ?)",
                    {player, key, now, answer.dump(-1, ' ', false, json::error_handler_t::replace)});
        }
        after = std::move(ctx.after_commit);
        return Ok();
    });
    if (!st)
        return ErrorResponse(st.error());
    if (!after.empty()) {
        for (auto& step : after)
            step(answer["function_result"]);
        if (!key.empty()) {
            const std::string text = answer.dump(-1, ' ', false, json::error_handler_t::replace);
            Status upd = s_.db->Transact(TxKind::Write, [&](Tx& tx) -> Status {
                tx.Exec("UPDATE idempotency SET answer = ? WHERE player_id = ? AND key = ?",
                        {text, player, key});
                return Ok();
            });
            if (!upd)
                Log::Warn("could not store the final answer of request " + request_id);
        }
    }
    HttpResponse res = JsonResponse(200, answer);
    if (replay)
        res.headers.emplace_back("Idempotent-Replayed", "true");
    return res;
}

}  // namespace pebble
