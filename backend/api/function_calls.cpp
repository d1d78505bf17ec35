// POST /v1/functions/{name}: idempotency keys, the function's transaction, refusals and the work
// that follows the commit.
#include "backend/api/api.h"
#include "backend/core/log.h"
#include "backend/model/idempotency.h"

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
    const FunctionDef* fn = functions_.Find(name);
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
    const std::string request_hash = key.empty() ? std::string() : RequestHash(name, req.body);
    // Only a call that writes something even when the function refuses (its idempotency record or
    // its event) needs a savepoint; any other refusal rolls the whole transaction back, which spares
    // two statements on the common path.
    const bool keeps_refusals = !key.empty() || record_event;
    json answer;
    bool replay = false;
    bool refused = false;
    std::vector<std::function<void(json&)>> after;
    Status st = s_.db->Transact(TxKind::Write, [&](Tx& tx) -> Status {
        replay = false;
        refused = false;
        after.clear();
        if (!key.empty()) {
            KeyLookup found = LookUpKey(tx, player, key, request_hash, now);
            if (found.kind == KeyLookup::Replay) {
                answer = std::move(found.answer);
                replay = true;
                return Ok();
            }
            if (found.kind == KeyLookup::OtherRequest)
                return Fail(ErrorCode::KeyReused, "this Idempotency-Key was used for another request");
        }
        if (keeps_refusals)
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
        const bool refusal = IsRefusal(*result);
        answer = json{{"function_result", std::move(*result)}, {"logs", ctx.logs}};
        if (refusal && !keeps_refusals) {
            // A refusal changes nothing, whatever the function had written before deciding.
            refused = true;
            return Fail(ErrorCode::FunctionFailed, "refused");
        }
        if (refusal) {
            tx.Exec("ROLLBACK TO SAVEPOINT fn");
            ctx.after_commit.clear();
        }
        if (keeps_refusals)
            tx.Exec("RELEASE SAVEPOINT fn");
        if (record_event) {
            tx.Exec("INSERT INTO events (player_id, name, created_at, request_id) VALUES (?, ?, ?, ?)",
                    {player, name, now, request_id});
        }
        if (!key.empty())
            StoreAnswer(tx, player, key, request_hash, now,
                        answer.dump(-1, ' ', false, json::error_handler_t::replace));
        after = std::move(ctx.after_commit);
        return Ok();
    });
    if (!st && !refused)
        return ErrorResponse(st.error());
    if (!after.empty()) {
        for (auto& step : after)
            step(answer["function_result"]);
        if (!key.empty()) {
            const std::string text = answer.dump(-1, ' ', false, json::error_handler_t::replace);
            Status upd = s_.db->Transact(TxKind::Write, [&](Tx& tx) -> Status {
                UpdateAnswer(tx, player, key, text);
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
