#pragma once
// What one server process holds: settings, store, clock, providers and the function registry.
#include <memory>

#include "core/clock.h"
#include "core/settings.h"
#include "functions/registry.h"
#include "store/database.h"

namespace pebble {

class PayoutProvider;
class WalletProvider;
class SandboxServices;

struct Services {
    Settings settings;
    const Clock* clock = nullptr;
    std::unique_ptr<Database> db;
    std::unique_ptr<SandboxServices> sandbox;
    std::unique_ptr<PayoutProvider> payouts;
    std::unique_ptr<WalletProvider> wallet;
    FunctionRegistry functions;

    Services();
    ~Services();
    // Opens and migrates the store and sets up providers and functions.
    static Result<std::unique_ptr<Services>> Create(Settings settings, const Clock& clock);
};

}  // namespace pebble
