/*
 * Declares the item record and the calls that list, check and grant items inside a transaction.
 */
#pragma once
// Items a player holds (the referral badge, for one).
#include <string>
#include <vector>

#include "backend/store/database.h"

namespace pebble {

// Built by position in items.cpp, so reordering fields would silently swap the strings.
struct Item {
    std::string instance_id;
    std::string item_id;
    std::string item_class;
    int64_t purchase_date_ms = 0;
    std::string display_name;
};

std::vector<Item> ListItems(Tx& tx, const std::string& player_id);
bool HasItem(Tx& tx, const std::string& player_id, const std::string& item_id);
Item GrantItem(Tx& tx, const std::string& player_id, const std::string& item_id,
               const std::string& item_class, const std::string& display_name, int64_t now_ms);

}  // namespace pebble
