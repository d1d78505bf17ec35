#pragma once
// What one server process holds and its functions use: settings, store, clock and providers. It sits
// below the functions and the api, which hold the function registry.
#include <memory>

#include "backend/core/clock.h"
#include "backend/core/result.h"
#include "backend/core/settings.h"
#include "backend/store/database.h"

namespace pebble {

class PayoutProvider;
class WalletProvider;
class SandboxServices;
class RunVerifier;

struct Services {
    Settings settings;
    const Clock* clock = nullptr;
    std::unique_ptr<Database> db;
    std::unique_ptr<SandboxServices> sandbox;
    std::unique_ptr<PayoutProvider> payouts;
    std::unique_ptr<WalletProvider> wallet;
    std::unique_ptr<RunVerifier> verifier;

    Services();
    ~Services();
    // Opens and migrates the store and sets up the providers.
    static Result<std::unique_ptr<Services>> Create(Settings settings, const Clock& clock);
};

}  // namespace pebble
