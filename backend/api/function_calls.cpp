// POST /v1/functions/{name}: reading the call, its idempotency key, the function's transaction,
// refusals and the work that follows the commit.
#include "backend/api/api.h"
#include "backend/core/log.h"
#include "backend/model/idempotency.h"

namespace pebble {

using nlohmann::json;

namespace {

// What a function call asks for, read from its request before anything touches the store.
struct FunctionCall {
    json body;
    const json* args = nullptr;  // into body, or an empty object
    bool record_event = false;
    std::string key;           // the Idempotency-Key, or empty
    std::string request_hash;  // what the key is bound to, when there is one
};

Result<FunctionCall> ReadCall(const HttpRequest& req, const std::string& name) {
    FunctionCall call;
    PEBBLE_TRY(body, ParseObject(req.body.empty() ? std::string("{}") : req.body));
    call.body = std::move(*body);
    // Referred to, not copied: copying a value is recursive, and a client may nest one thousands deep.
    static const json kNoArgs = json::object();
    call.args = &kNoArgs;
    if (call.body.contains("args")) {
        const json& a = call.body["args"];
        if (a.is_object())
            call.args = &a;
        else if (!a.is_null())
            return Fail(ErrorCode::BadRequest, "args must be an object or null");
    }
    if (call.body.contains("record_event")) {
        const json& r = call.body["record_event"];
        if (r.is_boolean())
            call.record_event = r.get<bool>();
        else if (!r.is_null())
            return Fail(ErrorCode::BadRequest, "record_event must be true or false");
    }
    if (auto it = req.headers.find("idempotency-key"); it != req.headers.end()) {
        call.key = it->second;
        bool printable = !call.key.empty() && call.key.size() <= 128;
        for (char c : call.key)
            printable = printable && c > 0x20 && c < 0x7f;
        if (!printable)
            return Fail(ErrorCode::BadRequest, "Idempotency-Key must be 1 to 128 visible characters");
        call.request_hash = RequestHash(name, req.body);
    }
    return call;
}

// What the call's transaction ends with.
struct FunctionOutcome {
    json answer;
    bool replay = false;   // the answer is the first one of this idempotency key
    bool refused = false;  // a refusal that kept nothing: the transaction was rolled back
    std::vector<std::function<void(json&)>> after;
};

// Who calls which function, when.
struct CallSite {
    const std::string& player;
    const std::string& name;
    const std::string& request_id;
    int64_t now_ms;
};

// Inside the call's transaction, after the key's lookup: the function itself, its refusal, its event
// and the answer kept for the key.
Status RunFunction(Tx& tx, const Services& s, const FunctionDef& fn, const FunctionCall& call,
                   const CallSite& at, const json& prepared, FunctionOutcome& out) {
    // Only a call that writes something even when the function refuses (its idempotency record or
    // its event) needs a savepoint; any other refusal rolls the whole transaction back, which spares
    // two statements on the common path.
    const bool keeps_refusals = !call.key.empty() || call.record_event;
    if (keeps_refusals)
        tx.Exec("SAVEPOINT fn");
    FunctionContext ctx{tx, s, at.player, *call.args, at.now_ms, at.request_id, prepared, {}, {}};
    Result<json> result = Fail(ErrorCode::FunctionFailed, "the function failed");
    try {
        result = IsRefusal(prepared) ? Result<json>(prepared) : fn.body(ctx);
    } catch (const StoreError&) {
        throw;
    } catch (const std::exception& e) {
        // A fault of the function's own (the JSON layer, mostly): its call fails, the server goes on.
        Log::Err("function " + at.name + " failed: " + e.what());
    }
    if (!result)
        return result.error();
    const bool refusal = IsRefusal(*result);
    out.answer = json{{"function_result", std::move(*result)}, {"logs", ctx.logs}};
    if (refusal && !keeps_refusals) {
        // A refusal changes nothing, whatever the function had written before deciding.
        out.refused = true;
        return Fail(ErrorCode::FunctionFailed, "refused");
    }
    if (refusal) {
        tx.Exec("ROLLBACK TO SAVEPOINT fn");
        ctx.after_commit.clear();
    }
    if (keeps_refusals)
        tx.Exec("RELEASE SAVEPOINT fn");
    if (call.record_event) {
        tx.Exec("INSERT INTO events (player_id, name, created_at, request_id) VALUES (?, ?, ?, ?)",
                {at.player, at.name, at.now_ms, at.request_id});
    }
    if (!call.key.empty())
        StoreAnswer(tx, at.player, call.key, call.request_hash, at.now_ms,
                    out.answer.dump(-1, ' ', false, json::error_handler_t::replace));
    out.after = std::move(ctx.after_commit);
    return Ok();
}

// After the commit: the calls to outside services, and the answer they leave kept for the key.
void FinishAfterCommit(const Services& s, const FunctionCall& call, const CallSite& at,
                       FunctionOutcome& out) {
    for (auto& step : out.after)
        step(out.answer["function_result"]);
    if (call.key.empty())
        return;
    const std::string text = out.answer.dump(-1, ' ', false, json::error_handler_t::replace);
    Status upd = s.db->Transact(TxKind::Write, [&](Tx& tx) -> Status {
        UpdateAnswer(tx, at.player, call.key, text);
        return Ok();
    });
    if (!upd)
        Log::Warn("could not store the final answer of request " + at.request_id);
}

}  // namespace

ApiResult Api::CallFunction(const HttpRequest& req, const std::string& player, const std::string& name,
                            const std::string& request_id, GuardRead* guard) {
    PEBBLE_TRY(call, ReadCall(req, name));
    const FunctionDef* fn = functions_.Find(name);
    if (!fn)
        return Fail(ErrorCode::UnknownFunction, "unknown function");
    json prepared;
    if (fn->prepare) {
        // A prepare step may wait on or call out of the process: only for a session known good.
        if (guard) {
            PEBBLE_TRY(session, RunGuard(*s_.db, *guard));
        }
        PEBBLE_TRY(p, fn->prepare(s_, player, *call->args));
        prepared = std::move(*p);
    }
    const CallSite at{player, name, request_id, s_.clock->NowMs()};
    const int64_t now = at.now_ms;
    FunctionOutcome out;
    Status st = s_.db->Transact(TxKind::Write, [&](Tx& tx) -> Status {
        out = FunctionOutcome{};
        if (!call->key.empty()) {
            KeyLookup found = LookUpKey(tx, player, call->key, call->request_hash, now);
            if (found.kind == KeyLookup::Replay) {
                out.answer = std::move(found.answer);
                out.replay = true;
                return Ok();
            }
            if (found.kind == KeyLookup::OtherRequest)
                return Fail(ErrorCode::KeyReused, "this Idempotency-Key was used for another request");
        }
        return RunFunction(tx, s_, *fn, *call, at, prepared, out);
    });
    // The session read went out with the transaction's first statement; a body that ran none has
    // it read now, before the calls to outside services.
    if (guard) {
        PEBBLE_TRY(session, RunGuard(*s_.db, *guard));
    }
    if (!st && !out.refused)
        return st.error();
    if (!out.after.empty())
        FinishAfterCommit(s_, *call, at, out);
    HttpResponse res = JsonResponse(200, out.answer);
    if (out.replay)
        res.headers.emplace_back("Idempotent-Replayed", "true");
    return res;
}

}  // namespace pebble
