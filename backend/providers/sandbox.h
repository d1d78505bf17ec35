#pragma once
// The payout and wallet services this server hosts itself for local play and tests. Their state
// lives in the store, so every server process sharing a database sees the same sandbox.
#include <atomic>
#include <string>

#include "backend/core/clock.h"
#include "backend/core/settings.h"
#include "backend/providers/providers.h"
#include "backend/store/database.h"

namespace pebble {

class SandboxServices {
  public:
    SandboxServices(Database& db, const Clock& clock, const Settings& settings)
        : db_(db), clock_(clock), settings_(settings) {}

    // Payout service: the player approved on the authorization page; returns the one-time code.
    Result<std::string> Approve(const std::string& client_id, const std::string& redirect_uri,
                                const std::string& challenge, const std::string& gamertag,
                                const std::string& email);
    // Token endpoint: checks client, secret, redirect address and the PKCE verifier.
    Result<std::string> Token(const std::string& client_id, const std::string& client_secret,
                              const std::string& code, const std::string& verifier,
                              const std::string& redirect_uri);
    Result<PayoutAccount> User(const std::string& access_token);
    // Records a payment once per idempotency key.
    PaymentResult Pay(const std::string& kind, const std::string& key, const std::string& target,
                      const std::string& currency, int64_t amount);
    int64_t PaymentsTo(const std::string& target);

    // Wallet service.
    std::string WalletLogin(const std::string& email);
    Result<WalletAccount> WalletCheck(const std::string& token);

    // Faults the tests inject: refuse the next payments, or record them and then time out.
    std::atomic<int> refuse_next{0};
    std::atomic<int> timeout_next{0};

  private:
    Database& db_;
    const Clock& clock_;
    const Settings& settings_;
};

std::unique_ptr<PayoutProvider> MakeSandboxPayoutProvider(SandboxServices& sandbox, const Settings& settings);
std::unique_ptr<WalletProvider> MakeSandboxWalletProvider(SandboxServices& sandbox);
std::unique_ptr<PayoutProvider> MakeHttpPayoutProvider(const ProviderSettings& settings);
std::unique_ptr<WalletProvider> MakeHttpWalletProvider(const ProviderSettings& settings);

}  // namespace pebble
