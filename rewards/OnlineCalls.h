#pragma once
// What the reward screens read and ask of the backend controller: the two balances, and a
// fresh read of them after a change.

#include <cstdint>
#include <string>

namespace onlinecalls {

// PlayfabGameController.Totalsats and TotalPlumo, as last read (0 before the sign-in).
int32_t Totalsats();
float TotalPlumo();
// PlayfabGameController.GetBalance(symbol): reads that balance again ("BTC" or "PMO").
void GetBalance(const std::string& symbol);
// PlayfabGameController.GetPoint(): reads the sats balance again.
void GetPoint();

}  // namespace onlinecalls
