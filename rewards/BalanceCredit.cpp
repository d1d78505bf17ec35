/*
 * Sends an UpdateBalance call through the platform's backend client and turns the outcome into one
 * call of done. A missing backend, a backend error, an unreadable answer and a refusal by the
 * server all arrive there as false with a text.
 */
#include "rewards/BalanceCredit.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "online/ServerScripts.h"
#include "platform/BackendClient.h"
#include "platform/JsonReader.h"
#include "rewards/OnlineCalls.h"

namespace {

void ViaBackend(engine::Component* owner, const std::string& symbol, int32_t amount,
                const std::string& reason, const CreditDone& done) {
    platform::BackendClient* backend = owner->world().services().Find<platform::BackendClient>();
    // Here done runs at once, before CreditBalance has returned, so a caller must have its own
    // state ready before it calls.
    if (!backend) {
        done(false, "the backend is not available");
        return;
    }
    platform::FunctionRequest request;
    request.functionName = "UpdateBalance";
    request.SetArgs({{"amount", amount}, {"type", reason}, {"symbol", symbol}});
    backend->ExecuteFunction(
        request, owner,
        [done](const platform::FunctionResult& result) {
            std::string error;
            std::optional<ResponseData> a =
                platform::ReadRecord<ResponseData>(result.resultJson, "UpdateBalance", &error);
            // An answer that cannot be parsed counts as not credited, and the parse error takes
            // the place of the server's text.
            if (!a) {
                engine::Log::Warning("UpdateBalance: " + error);
                done(false, error);
                return;
            }
            // A refusal skips the balance requests, since it changed nothing they could show.
            if (a->success) {
                onlinecalls::GetBalance("BTC");
                onlinecalls::GetBalance("PMO");
            }
            done(a->success, a->data);
        },
        [done](const platform::BackendError& e) {
            engine::Log::Warning(e.Report());
            done(false, e.Report());
        });
}

}  // namespace

void CreditBalance(engine::Component* owner, const std::string& symbol, int32_t amount,
                   const std::string& reason, const CreditDone& done) {
    ViaBackend(owner, symbol, amount, reason, done);
}
