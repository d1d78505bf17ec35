#include "backend/model/money_locks.h"

#include <algorithm>

namespace pebble {

void LockPlayers(Tx& tx, std::vector<std::string> player_ids) {
    if (tx.dialect() != Dialect::Postgres)
        return;
    std::sort(player_ids.begin(), player_ids.end());
    player_ids.erase(std::unique(player_ids.begin(), player_ids.end()), player_ids.end());
    for (const std::string& id : player_ids)
        tx.Exec("SELECT id FROM players WHERE id = ? FOR UPDATE", {id});
}

std::map<std::string, int64_t> LockMoney(Tx& tx, const std::string& player_id,
                                         std::initializer_list<const char*> currencies) {
    std::vector<Value> params{player_id};
    std::string in;
    for (const char* c : currencies) {
        in += in.empty() ? "?" : ", ?";
        params.emplace_back(std::string(c));
    }
    BACKEND_ASSERT(!in.empty(), "LockMoney names the balances it locks");
    // One statement: the player's row first (the sub-select runs before the scan it bounds), then the
    // balance rows as the sort hands them to the lock, in byte order of the code.
    const std::string sql =
        tx.dialect() == Dialect::Postgres
            ? "WITH who AS (SELECT id FROM players WHERE id = ? FOR UPDATE) SELECT currency, amount FROM "
              "balances WHERE player_id = (SELECT id FROM who) AND currency IN (" +
                  in + ") ORDER BY currency COLLATE \"C\" FOR UPDATE"
            : "SELECT currency, amount FROM balances WHERE player_id = ? AND currency IN (" + in + ")";
    std::map<std::string, int64_t> out;
    for (const Row& r : tx.Exec(sql, params).rows)
        out[r.Text(0)] = r.Int(1);
    return out;
}

}  // namespace pebble
