/*
 * Builds what a server process runs on, in the order the parts need each other: the database is
 * opened and migrated before the providers that use it are made. Any failure ends Create with its
 * error.
 */
#include "api/services.h"

#include "providers/providers.h"

namespace pebble {

// Defined here because destroying a unique_ptr needs the complete type, and the header only
// forward-declares the providers.
Services::Services() = default;
Services::~Services() = default;

Result<std::unique_ptr<Services>> Services::Create(Settings settings, const Clock& clock) {
    auto s = std::make_unique<Services>();
    s->settings = std::move(settings);
    // Only the address is kept, so the caller's clock must outlive the Services.
    s->clock = &clock;
    auto db = OpenDatabase(s->settings.db, s->settings.durability_full, s->settings.db_pool);
    if (!db)
        return db.error();
    s->db = std::move(*db);
    Status migrated = Migrate(*s->db);
    if (!migrated)
        return migrated.error();
    s->payouts = MakePayoutProvider(s->settings, *s->db, clock);
    s->wallet = MakeWalletProvider(s->settings, *s->db, clock);
    RegisterPointFunctions(s->functions);
    RegisterEconomyFunctions(s->functions);
    return s;
}

}  // namespace pebble
