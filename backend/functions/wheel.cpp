// The lucky wheel, drawn by the server: "getWheel" shows the pieces of `economy.wheel`, "spinWheel"
// draws one (within the day's spins) and records it, and a "Spinner" claim of "UpdateBalance" pays
// the player's last drawn spin once, for its own amount only.
#include "backend/functions/wheel.h"

#include "backend/core/crypto.h"
#include "backend/functions/economy.h"
#include "backend/functions/rules.h"
#include "backend/model/ledger.h"
#include "backend/model/money_locks.h"
#include "backend/services/services.h"

namespace pebble {
namespace {

using nlohmann::json;

constexpr const char* kGet = "getWheel";
constexpr const char* kSpin = "spinWheel";

// A uniform whole number in [0, n) from the secure source, without the bias of a plain modulo.
int64_t SecureBelow(uint32_t n) {
    const uint32_t limit = UINT32_MAX - UINT32_MAX % n;
    for (;;) {
        const auto r = static_cast<uint32_t>(std::stoul(RandomHex(4), nullptr, 16));
        if (r < limit)
            return r % n;
    }
}

json PieceJson(const WheelPiece& p) {
    return json{{"category", p.category}, {"amount", p.amount}, {"chance", p.chance}};
}

Result<json> GetWheel(FunctionContext& c) {
    const EconomySettings& e = c.services.settings.economy;
    json pieces = json::array();
    for (const WheelPiece& p : e.wheel)
        pieces.push_back(PieceJson(p));
    return Answer(kGet, true, json{{"weighted", e.wheel_weighted}, {"pieces", std::move(pieces)}});
}

Result<json> SpinWheel(FunctionContext& c) {
    const EconomySettings& e = c.services.settings.economy;
    // The player's row first (docs/backend.md, "Lock order"): a spin and a claim take turns, so a
    // claim pays the spin that was last when it ran.
    LockPlayers(c.tx, {c.player_id});
    // 0 spins a day turns the wheel off (an allowance of 0 would mean no limit).
    if (e.spinner_spins_per_day == 0 || !UseDailyAllowance(c, {"Spinner", 1, 0, e.spinner_spins_per_day, 0}))
        return Answer(kSpin, false, "no spins left today");
    int64_t previous = 0;
    QueryResult last =
        c.tx.Exec("SELECT piece FROM spins WHERE player_id = ? ORDER BY id DESC LIMIT 1", {c.player_id});
    if (!last.empty())
        previous = last.rows[0].Int(0);
    const int64_t index = e.wheel_weighted ? WeightedWheelPiece(e.wheel, SecureBelow(100), previous)
                                           : SecureBelow(static_cast<uint32_t>(e.wheel.size()));
    const WheelPiece& p = e.wheel.at(static_cast<size_t>(index));
    c.tx.Exec("INSERT INTO spins (player_id, piece, category, amount, drawn_at) VALUES (?, ?, ?, ?, ?)",
              {c.player_id, index, p.category, p.amount, c.now_ms});
    return Answer(kSpin, true, json{{"index", index}, {"category", p.category}, {"amount", p.amount}});
}

}  // namespace

int64_t WeightedWheelPiece(const std::vector<WheelPiece>& wheel, int64_t r, int64_t previous) {
    for (size_t i = 0; i < wheel.size(); ++i) {
        if (wheel[i].chance >= r)
            return static_cast<int64_t>(i);
    }
    return previous;
}

json ClaimWheelPrize(FunctionContext& c, int64_t amount) {
    constexpr const char* t = "UpdateBalance";
    // The player's row and sats balance, then the spin (a row of the player's own).
    LockMoney(c.tx, c.player_id, {kSats});
    QueryResult r = c.tx.Exec(
        "SELECT id, category, amount, claimed_at FROM spins WHERE player_id = ? ORDER BY id DESC LIMIT 1",
        {c.player_id});
    if (r.empty())
        return Answer(t, false, "no spin to claim");
    const Row& spin = r.rows[0];
    if (!spin.IsNull(3))
        return Answer(t, false, "the last spin's prize has been claimed");
    if (spin.Text(1) != "Money")
        return Answer(t, false, "the last spin drew no sats");
    if (spin.Int(2) != amount)
        return Answer(t, false, "the last spin drew " + std::to_string(spin.Int(2)) + " sats");
    c.tx.Exec("UPDATE spins SET claimed_at = ? WHERE id = ?", {c.now_ms, spin.Int(0)});
    auto b = ChangeBalance(c.tx, {c.player_id, kSats, amount, "Spinner", c.request_id, c.now_ms});
    if (!b)
        return Answer(t, false, b.error().message);
    return Answer(t, true, std::to_string(*b));
}

void RegisterWheelFunctions(FunctionRegistry& r) {
    r.Add(kGet, GetWheel);
    r.Add(kSpin, SpinWheel);
}

}  // namespace pebble
