/*
 * Checks the account endpoints over requests to a test server: a display name is null until it is
 * set, and a new one must pass checks on length, characters and uniqueness. Each test signs in its
 * own players and uses their tickets.
 */
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;
class AccountTest : public StoreTest {};

TEST_P(AccountTest, DisplayNameIsNullUntilSet) {
    Player p = srv().SignIn("dev-a");
    Reply r = srv().Request("GET", "/v1/account", p.ticket);
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body["player_id"], p.id);
    EXPECT_TRUE(r.body["display_name"].is_null());
    ASSERT_EQ(srv().Request("PUT", "/v1/account/display-name", p.ticket, {{"display_name", "Rocky"}}).status,
              200);
    EXPECT_EQ(srv().Request("GET", "/v1/account", p.ticket).body["display_name"], "Rocky");
}

TEST_P(AccountTest, NamesAreCheckedAndUnique) {
    Player a = srv().SignIn("dev-a");
    Player b = srv().SignIn("dev-b");
    ASSERT_EQ(
        srv().Request("PUT", "/v1/account/display-name", a.ticket, {{"display_name", "Pebbles"}}).status,
        200);
    struct Case {
        json name;
        int status;
    };
    // Player b tries these in turn while a keeps "Pebbles", hence the 409 answers. Lengths of 3
    // and 25 pass, 2 and 26 do not; tabs, leading spaces and non-strings are refused.
    const Case cases[] = {
        {"ab", 400},        {"abc", 200},     {std::string(25, 'x'), 200}, {std::string(26, 'x'), 400},
        {"Pebbles", 409},   {"pebbles", 409},                               // differs only in case
        {"tab\there", 400}, {" padded", 400}, {"\xc3\xa9t\xc3\xa9s", 200},  // 4 characters, 6 bytes
        {42, 400},
    };
    for (const Case& c : cases) {
        Reply r = srv().Request("PUT", "/v1/account/display-name", b.ticket, {{"display_name", c.name}});
        // The replace handler keeps dump from throwing should a name hold invalid UTF-8.
        EXPECT_EQ(r.status, c.status) << c.name.dump(-1, ' ', false, json::error_handler_t::replace);
    }
    // Setting one's own name again is fine.
    EXPECT_EQ(
        srv().Request("PUT", "/v1/account/display-name", a.ticket, {{"display_name", "Pebbles"}}).status,
        200);
}

PEBBLE_BOTH_STORES(AccountTest);

}  // namespace
}  // namespace pebble::test
