#include <future>
#include <set>

#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;
class AuthTest : public StoreTest {};

TEST_P(AuthTest, FirstSignInCreatesTheAccountAndLaterOnesFindIt) {
    Reply first =
        srv().Request("POST", "/v1/auth/device", "",
                      {{"title_id", "pebble-dev"}, {"device_id", "device-1"}, {"create_account", true}});
    ASSERT_EQ(first.status, 200) << first.body.dump();
    EXPECT_TRUE(first.body["newly_created"].get<bool>());
    EXPECT_EQ(first.body["virtual_currency"], (json{{"PT", 0}, {"SR", 0}}));
    EXPECT_EQ(first.body["session_ticket"].get<std::string>().size(), 43u);  // 256 bits, base64url

    Reply again =
        srv().Request("POST", "/v1/auth/device", "",
                      {{"title_id", "pebble-dev"}, {"device_id", "device-1"}, {"create_account", true}});
    ASSERT_EQ(again.status, 200);
    EXPECT_FALSE(again.body["newly_created"].get<bool>());
    EXPECT_EQ(again.body["player_id"], first.body["player_id"]);
    EXPECT_NE(again.body["session_ticket"], first.body["session_ticket"]);
}

TEST_P(AuthTest, RefusesBadSignIns) {
    struct Case {
        const char* what;
        json body;
        int status;
    };
    const Case cases[] = {
        {"wrong title", {{"title_id", "other"}, {"device_id", "d"}, {"create_account", true}}, 403},
        {"no device", {{"title_id", "pebble-dev"}, {"create_account", true}}, 400},
        {"device not text", {{"title_id", "pebble-dev"}, {"device_id", 7}, {"create_account", true}}, 400},
        {"empty device", {{"title_id", "pebble-dev"}, {"device_id", ""}, {"create_account", true}}, 400},
        {"flag not bool", {{"title_id", "pebble-dev"}, {"device_id", "d"}, {"create_account", "yes"}}, 400},
        {"unknown device, no create",
         {{"title_id", "pebble-dev"}, {"device_id", "new"}, {"create_account", false}},
         404},
        {"not an object", json::array({1, 2}), 400},
    };
    for (const Case& c : cases) {
        Reply r = srv().Request("POST", "/v1/auth/device", "", c.body);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_TRUE(r.body["error"]["code"].is_string()) << c.what;
        EXPECT_TRUE(r.body["error"]["message"].is_string()) << c.what;
    }
}

TEST_P(AuthTest, ConcurrentFirstSignInsOfOneDeviceMakeOneAccount) {
    std::vector<std::future<Reply>> replies;
    for (int i = 0; i < 12; ++i) {
        replies.push_back(std::async(std::launch::async, [&] {
            return srv().Request(
                "POST", "/v1/auth/device", "",
                {{"title_id", "pebble-dev"}, {"device_id", "race"}, {"create_account", true}});
        }));
    }
    std::set<std::string> ids;
    int created = 0;
    for (auto& f : replies) {
        Reply r = f.get();
        ASSERT_EQ(r.status, 200) << r.body.dump();
        ids.insert(r.body["player_id"].get<std::string>());
        created += r.body["newly_created"].get<bool>() ? 1 : 0;
    }
    EXPECT_EQ(ids.size(), 1u);
    EXPECT_EQ(created, 1);
}

TEST_P(AuthTest, TicketsAreRefusedWhenMissingUnknownOrExpired) {
    Player p = srv().SignIn("device-t");
    EXPECT_EQ(srv().Request("GET", "/v1/account", p.ticket).status, 200);

    struct Case {
        const char* what;
        httplib::Headers headers;
    };
    const Case cases[] = {
        {"missing", {}},
        {"not bearer", {{"Authorization", "Basic abc"}}},
        {"unknown", {{"Authorization", "Bearer AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"}}},
        {"empty", {{"Authorization", "Bearer "}}},
    };
    for (const Case& c : cases) {
        Reply r = srv().Request("GET", "/v1/account", "", nullptr, c.headers);
        EXPECT_EQ(r.status, 401) << c.what;
        EXPECT_EQ(r.body["error"]["code"], "unauthorized") << c.what;
    }
    // Valid until the last millisecond of its 24 hours, refused from then on.
    srv().clock.AdvanceMs(24LL * 3600 * 1000 - 1);
    EXPECT_EQ(srv().Request("GET", "/v1/account", p.ticket).status, 200);
    srv().clock.AdvanceMs(1);
    EXPECT_EQ(srv().Request("GET", "/v1/account", p.ticket).status, 401);
    EXPECT_EQ(srv().Request("POST", "/v1/functions/getPoints", p.ticket, json::object()).status, 401);
}

// On PostgreSQL a function call's session read travels with the first statement of its transaction
// once the process has seen the ticket valid (at its sign-in, or in an earlier call): a ticket expired
// or deleted since must still be refused whatever the call would have done first, and leave nothing
// behind.
TEST_P(AuthTest, ASeenTicketExpiredOrDeletedSinceIsRefusedAndChangesNothing) {
    struct Case {
        const char* what;
        const char* function;
        json args;
        const char* key;  // the call's first statement is then the key's lookup
    };
    const Case cases[] = {
        {"a credit", "addPoint", {{"amount", 7}}, ""},
        {"a credit with a key", "addPoint", {{"amount", 7}}, "k-1"},
        {"a read", "getPoints", nullptr, ""},
        {"a refusal before any statement", "addPoint", {{"amount", 0}}, ""},
        {"an unknown function", "noSuchFunction", nullptr, ""},
    };
    const std::function<void(const Player&)> ends[] = {
        [&](const Player&) { srv().clock.AdvanceMs(24LL * 3600 * 1000); },
        [&](const Player& p) {
            ASSERT_TRUE(srv().services().db->Transact(TxKind::Write, [&](Tx& tx) -> Status {
                tx.Exec("DELETE FROM sessions WHERE player_id = ?", {p.id});
                return Ok();
            }));
        },
    };
    int n = 0;
    for (const bool called_before : {true, false}) {
        for (const auto& end : ends) {
            for (const Case& c : cases) {
                const std::string what =
                    std::string(c.what) + (called_before ? ", after calls" : ", the session's first call");
                const Player p = srv().SignIn("seen-" + std::to_string(n++));
                if (called_before) {
                    ASSERT_EQ(srv().Call(p, "addPoint", {{"amount", 1}}).status, 200) << what;
                    ASSERT_EQ(srv().Call(p, "getPoints").status, 200) << what;
                }
                end(p);
                const Reply r = srv().Call(p, c.function, c.args, c.key);
                EXPECT_EQ(r.status, 401) << what << ": " << r.body.dump();
                const int64_t credited = called_before ? 1 : 0;
                EXPECT_EQ(srv().Balance(p.id, "PT"), credited) << what;
                EXPECT_EQ(srv().LedgerSum(p.id, "PT"), credited) << what;
                int64_t records = -1;
                ASSERT_TRUE(srv().services().db->Transact(TxKind::Read, [&](Tx& tx) -> Status {
                    records = tx.Exec("SELECT COUNT(*) FROM idempotency WHERE player_id = ?", {p.id})
                                  .rows[0]
                                  .Int(0);
                    return Ok();
                }));
                EXPECT_EQ(records, 0) << what;
            }
        }
    }
}

TEST_P(AuthTest, HealthNeedsNoTicket) {
    Reply r = srv().Request("GET", "/healthz");
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body["status"], "ok");
}

PEBBLE_BOTH_STORES(AuthTest);

}  // namespace
}  // namespace pebble::test
