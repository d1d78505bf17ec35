/*
 * Forwards balance reads and refresh requests to the backend controller's shared instance. While
 * there is no instance both balances read as 0, so a caller cannot tell that case from an empty
 * account.
 */
#include "rewards/OnlineCalls.h"

#include "online/PlayfabGameController.h"

namespace onlinecalls {

int32_t Totalsats() {
    PlayfabGameController* c = PlayfabGameController::Instance.get();
    return c ? c->Totalsats : 0;
}

float TotalPlumo() {
    PlayfabGameController* c = PlayfabGameController::Instance.get();
    return c ? c->TotalPlumo : 0;
}

void GetBalance(const std::string& symbol) {
    PlayfabGameController::Instance.With([&](PlayfabGameController& c) { c.GetBalance(symbol); });
}

void GetPoint() {
    PlayfabGameController::Instance.With([](PlayfabGameController& c) { c.GetPoint(); });
}

}  // namespace onlinecalls
