#include "rewards/OnlineCalls.h"

namespace onlinecalls {

int32_t Totalsats() {
    return 0;
}

float TotalPlumo() {
    return 0;
}

void GetBalance(const std::string&) {}

void GetPoint() {}

}  // namespace onlinecalls
