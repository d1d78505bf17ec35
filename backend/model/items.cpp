/*
 * Reads and adds rows of the items table within the caller's transaction, one row per item
 * instance.
 */
#include "backend/model/items.h"

#include "backend/core/crypto.h"

namespace pebble {

std::vector<Item> ListItems(Tx& tx, const std::string& player_id) {
    // The select order must match the indexes used below; instance_id settles the order of items
    // bought in the same millisecond.
    std::vector<Item> out;
    for (const Row& r :
         tx.Exec("SELECT instance_id, item_id, item_class, purchase_date, display_name FROM items "
                 "WHERE player_id = ? ORDER BY purchase_date, instance_id",
                 {player_id})
             .rows) {
        out.push_back(Item{r.Text(0), r.Text(1), r.Text(2), r.Int(3), r.Text(4)});
    }
    return out;
}

bool HasItem(Tx& tx, const std::string& player_id, const std::string& item_id) {
    return !tx.Exec("SELECT 1 FROM items WHERE player_id = ? AND item_id = ?", {player_id, item_id}).empty();
}

// Does not look for an item already held: each call adds another instance, so a caller wanting
// just one checks HasItem first in the same transaction.
Item GrantItem(Tx& tx, const std::string& player_id, const std::string& item_id,
               const std::string& item_class, const std::string& display_name, int64_t now_ms) {
    Item it{RandomHex(8), item_id, item_class, now_ms, display_name};
    tx.Exec(
        "INSERT INTO items (instance_id, player_id, item_id, item_class, purchase_date, display_name) "
        "VALUES (?, ?, ?, ?, ?, ?)",
        {it.instance_id, player_id, it.item_id, it.item_class, it.purchase_date_ms, it.display_name});
    return it;
}

}  // namespace pebble
