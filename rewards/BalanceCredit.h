#pragma once
// A prize credited by the backend: the balance update of the given symbol and reason, and what
// the server answered, so a screen can tell the player when a prize was not credited.

#include <functional>
#include <string>

#include "engine/Component.h"

// The server's answer: whether it credited the amount, and its text (the new balance, or the
// reason it refused). A call that never reached the server reports false with the error report.
using CreditDone = std::function<void(bool credited, const std::string& data)>;

// Sends the balance update; `done` runs on the main thread while `owner` lives. Both balances are
// read again once the server has credited the amount.
void CreditBalance(engine::Component* owner, const std::string& symbol, int32_t amount,
                   const std::string& reason, const CreditDone& done);
