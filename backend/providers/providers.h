#pragma once
// Outside services the economy pays through. Each has an HTTP implementation for a configured base
// address and a sandbox implementation backed by this server's own store, for local play and tests.
#include <memory>
#include <string>

#include "backend/core/result.h"

namespace pebble {

struct Services;
struct Settings;
class Clock;
class Database;

struct PayoutAccount {
    std::string user_id;
    std::string email;
    std::string gamertag;
};

enum class CallOutcome { Done, Refused, Unknown };  // Unknown: timed out or broken, may be retried

struct PaymentResult {
    CallOutcome outcome = CallOutcome::Unknown;
    std::string message;  // for the log; never holds a secret
};

class PayoutProvider {
  public:
    virtual ~PayoutProvider() = default;
    // OAuth authorization-code exchange with PKCE, then the account it belongs to.
    virtual Result<PayoutAccount> ExchangeCode(const std::string& code, const std::string& verifier,
                                               const std::string& redirect_uri) = 0;
    // Sends sats to the account; the idempotency key makes a retried call pay once.
    virtual PaymentResult Pay(const std::string& idempotency_key, const PayoutAccount& to, int64_t sats) = 0;
    // Ends the calls under way as unanswered, and makes later ones fail at once (a stopping server).
    virtual void CancelCalls() {}
};

struct WalletAccount {
    std::string email;
};

class WalletProvider {
  public:
    virtual ~WalletProvider() = default;
    virtual Result<WalletAccount> CheckToken(const std::string& token) = 0;
    // Moves an amount (sats or PMO hundredths) to a wallet account or an address.
    virtual PaymentResult Transfer(const std::string& idempotency_key, const std::string& target,
                                   const std::string& currency, int64_t amount) = 0;
    virtual void CancelCalls() {}
};

std::unique_ptr<PayoutProvider> MakePayoutProvider(const Settings& settings, Database& db,
                                                   const Clock& clock);
std::unique_ptr<WalletProvider> MakeWalletProvider(const Settings& settings, Database& db,
                                                   const Clock& clock);

}  // namespace pebble
