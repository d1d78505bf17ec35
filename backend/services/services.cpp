/*
 * Builds the process's shared objects in dependency order: settings, store, schema, then the
 * sandbox, providers and replay verifier that rely on them. The first failure ends Create and
 * frees what was built so far.
 */
#include "backend/services/services.h"

#include "backend/services/run_verifier.h"

#include "backend/core/log.h"
#include "backend/providers/sandbox.h"

namespace pebble {

Services::Services() = default;
// Defined here, where RunVerifier and SandboxServices are complete types; the header only declares
// them, and unique_ptr cannot delete an incomplete type.
Services::~Services() = default;

Result<std::unique_ptr<Services>> Services::Create(Settings settings, const Clock& clock) {
    auto s = std::make_unique<Services>();
    // Moved to its final place first, since the sandbox and its payout provider keep references to
    // it. The clock is only pointed to and must outlive the result.
    s->settings = std::move(settings);
    s->clock = &clock;
    PEBBLE_TRY(db, OpenDatabase(s->settings.db, s->settings.durability_full, s->settings.StorePool()));
    s->db = std::move(*db);
    PEBBLE_TRY(migrated, Migrate(*s->db));
    for (ProviderSettings* p : {&s->settings.zbd, &s->settings.wallet}) {
        const char* which = p == &s->settings.zbd ? "zbd" : "wallet";
        // An explicit mode wins over the general sandbox switch, so one service can be real while
        // the other is simulated.
        if (p->mode.empty())
            p->mode = s->settings.sandbox ? "sandbox" : "http";
        if (p->mode != "sandbox" && p->mode != "http")
            return Fail(ErrorCode::BadRequest, std::string(which) + ".mode must be sandbox or http");
        if (p->mode == "http" && p->base_url.empty())
            return Fail(ErrorCode::BadRequest,
                        std::string(which) + ".base_url is required with the sandbox off");
        if (p->mode == "http" && p->client_secret.empty())
            Log::Warn(std::string(which) + ".client_secret is empty; that service will refuse our calls");
    }
    s->sandbox = std::make_unique<SandboxServices>(*s->db, clock, s->settings);
    s->payouts = s->settings.zbd.mode == "http" ? MakeHttpPayoutProvider(s->settings.zbd)
                                                : MakeSandboxPayoutProvider(*s->sandbox, s->settings);
    s->wallet = s->settings.wallet.mode == "http" ? MakeHttpWalletProvider(s->settings.wallet)
                                                  : MakeSandboxWalletProvider(*s->sandbox);
    s->verifier = std::make_unique<RunVerifier>(s->settings.runs, s->settings.workers);
    return s;
}

}  // namespace pebble
