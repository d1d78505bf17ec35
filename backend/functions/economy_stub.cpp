/*
 * Empty definitions for a program that links no economy: nothing is registered, the settle and
 * retry passes report 0, both providers are null and the sandbox handler yields no response.
 */
#include "api/api.h"
#include "functions/tournaments.h"
#include "providers/providers.h"

namespace pebble {
void RegisterEconomyFunctions(FunctionRegistry&) {}
int SettleTournaments(Services&, int64_t) {
    return 0;
}
int RetryPendingPayouts(Services&) {
    return 0;
}
std::unique_ptr<PayoutProvider> MakePayoutProvider(const Settings&, Database&, const Clock&) {
    return nullptr;
}
std::unique_ptr<WalletProvider> MakeWalletProvider(const Settings&, Database&, const Clock&) {
    return nullptr;
}
std::optional<HttpResponse> HandleSandbox(Services&, const HttpRequest&) {
    return std::nullopt;
}
}  // namespace pebble
