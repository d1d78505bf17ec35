/*
 * Calls the game functions over HTTP and checks what comes back and what is left in the store. A
 * call can end in two ways besides success: a malformed one gets an error status with a code,
 * while one that breaks a rule gets a normal answer whose record says success false. The tests
 * then read the balance and the ledger, so an answer that does not match the stored state fails.
 * Tests that need a day to pass move the server's clock and sign in again, since tickets expire
 * within that time.
 */
#include <atomic>
#include <future>

#include "backend/model/ledger.h"
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;
class FunctionsTest : public StoreTest {};

TEST_P(FunctionsTest, PointsAnswerWithTheirRecords) {
    Player p = srv().SignIn("dev-1");
    EXPECT_EQ(srv().Result(p, "getPoints"), (json{{"type", "getPoints"}, {"success", true}, {"data", "0"}}));
    json added = srv().Result(p, "addPoint", {{"amount", 25}});
    EXPECT_EQ(added["type"], "addPoint");
    EXPECT_TRUE(added["success"].get<bool>());
    EXPECT_EQ(srv().Result(p, "getPoints")["data"], "25");
    // Unlike Result, which gives the function's record alone, Call gives the whole reply, with the
    // logs beside the record.
    Reply full = srv().Call(p, "getPoints");
    EXPECT_TRUE(full.body["logs"].is_array());
    // Calls with record_event are kept as the player's events.
    EXPECT_EQ(
        srv()
            .Request("POST", "/v1/functions/getPoints", p.ticket, {{"args", nullptr}, {"record_event", true}})
            .status,
        200);
    // The count is read straight from the table. getPoints ran three times before without
    // record_event, so a count of 1 shows that only the flagged call was kept.
    auto events =
        TransactValue<int64_t>(*srv().services().db, TxKind::Read, [&](Tx& tx) -> pebble::Result<int64_t> {
            return tx.Exec("SELECT COUNT(*) FROM events WHERE player_id = ? AND name = 'getPoints'", {p.id})
                .rows[0]
                .Int(0);
        });
    EXPECT_EQ(*events, 1);
    EXPECT_EQ(srv().LedgerSum(p.id, kSats), 25);
}

TEST_P(FunctionsTest, ErrorsComeBackAsErrorReports) {
    Player p = srv().SignIn("dev-1");
    struct Case {
        const char* what;
        std::string function;
        json body;
        int status;
        const char* code;
    };
    // The code tells two faults apart: bad_request when the body itself has the wrong shape, such
    // as args being an array, and bad_arguments when args is an object but the function can't use
    // what is in it.
    const Case cases[] = {
        {"unknown function", "noSuchThing", {{"args", nullptr}}, 404, "unknown_function"},
        {"amount missing", "addPoint", {{"args", json::object()}}, 400, "bad_arguments"},
        {"amount not a number", "addPoint", {{"args", {{"amount", "ten"}}}}, 400, "bad_arguments"},
        {"args not an object", "addPoint", {{"args", json::array()}}, 400, "bad_request"},
        {"record_event not bool", "getPoints", {{"record_event", "yes"}}, 400, "bad_request"},
    };
    for (const Case& c : cases) {
        Reply r = srv().Request("POST", "/v1/functions/" + c.function, p.ticket, c.body);
        EXPECT_EQ(r.status, c.status) << c.what;
        EXPECT_EQ(r.body["error"]["code"], c.code) << c.what;
    }
    // A refusal is a record, not an error, and changes nothing.
    json refused = srv().Result(p, "addPoint", {{"amount", -5}});
    EXPECT_FALSE(refused["success"].get<bool>());
    EXPECT_TRUE(refused["data"].is_string());
    EXPECT_EQ(srv().Balance(p.id, kSats), 0);
}

TEST_P(FunctionsTest, DeeplyNestedArgumentsDoNotBringTheServerDown) {
    Player p = srv().SignIn("dev-1");
    const size_t depth = 30000;  // the body stays under the default size limit
    // Written out as text: 30000 opening and 30000 closing brackets plus the wrapping make 60020
    // bytes. Code that recursed once per level would need 30000 stack frames for it, though
    // getPoints has no use for the junk.
    const std::string body =
        "{\"args\": {\"junk\": " + std::string(depth, '[') + std::string(depth, ']') + "}}";
    httplib::Client c("127.0.0.1", srv().port());
    auto r = c.Post("/v1/functions/getPoints", {{"Authorization", "Bearer " + p.ticket}}, body,
                    "application/json");
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200);
    // A second request shows that the server is still running after it has answered the first.
    EXPECT_EQ(srv().Result(p, "getPoints")["success"], true);
}

TEST_P(FunctionsTest, HundredConcurrentDebitsNeverGoBelowZero) {
    Player p = srv().SignIn("dev-1");
    srv().Credit(p.id, kSats, 60);
    // The threads share these counters, so they are atomic. A failed call is counted apart from a
    // refusal, because a server error must not pass for a correct "not enough sats".
    std::atomic<int> ok{0}, refused{0}, failed{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 100; ++i) {
        threads.emplace_back([&] {
            Reply r = srv().Call(p, "subtractPoint", {{"amount", 1}});
            if (r.status != 200) {
                ++failed;
            } else if (r.body["function_result"]["success"].get<bool>()) {
                ++ok;
            } else {
                ++refused;
            }
        });
    }
    // All threads must end before the counters are read, and before the locals they hold by
    // reference go away.
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(failed.load(), 0);
    // 60 sats at 1 each pay for exactly 60 of the 100 calls, in whatever order they arrive. More
    // successes would mean two debits had spent the same sat, fewer that one was refused while
    // sats were left.
    EXPECT_EQ(ok.load(), 60);
    EXPECT_EQ(refused.load(), 40);
    EXPECT_EQ(srv().Balance(p.id, kSats), 0);
    EXPECT_EQ(srv().LedgerSum(p.id, kSats), 0);
}

TEST_P(FunctionsTest, AnIdempotencyKeyReturnsTheFirstAnswerForADay) {
    Player a = srv().SignIn("dev-a");
    Player b = srv().SignIn("dev-b");
    Reply first = srv().Call(a, "addPoint", {{"amount", 5}}, "key-1");
    ASSERT_EQ(first.status, 200);
    Reply second = srv().Call(a, "addPoint", {{"amount", 5}}, "key-1");
    EXPECT_EQ(second.body, first.body);
    EXPECT_EQ(srv().Balance(a.id, kSats), 5);
    // Another player's key is their own.
    srv().Call(b, "addPoint", {{"amount", 5}}, "key-1");
    EXPECT_EQ(srv().Balance(b.id, kSats), 5);
    // Concurrent repeats of one key still run once.
    std::vector<std::future<Reply>> same;
    // std::launch::async gives each call its own thread. Without it the calls could be put off
    // until get() and run one after another, and nothing would be tested at the same time.
    for (int i = 0; i < 10; ++i)
        same.push_back(std::async(std::launch::async, [&] {
            return srv().Call(a, "addPoint", {{"amount", 7}}, "key-2");
        }));
    for (auto& f : same)
        EXPECT_EQ(f.get().status, 200);
    // 5 + 7: ten calls with key-2 credited once, and each caller still got a 200.
    EXPECT_EQ(srv().Balance(a.id, kSats), 12);
    // A day later the key is free again.
    srv().clock.AdvanceMs(24LL * 3600 * 1000);
    a = srv().SignIn("dev-a");  // the old ticket expired with the day
    srv().Call(a, "addPoint", {{"amount", 5}}, "key-1");
    // 12 + 5: key-1 ran as a new request, where a repeat of the stored answer would have left 12.
    EXPECT_EQ(srv().Balance(a.id, kSats), 17);
    EXPECT_EQ(srv().Call(a, "getPoints", nullptr, std::string(129, 'k')).status, 400);
}

TEST_P(FunctionsTest, AddPointKeepsToTheDailyLimit) {
    Player p = srv().SignIn("dev-1");
    // Taken from the settings, so the steps below stay at the edge of the limit when its value
    // changes.
    const int64_t limit = srv().services().settings.economy.add_point_max_per_day;
    EXPECT_TRUE(srv().Result(p, "addPoint", {{"amount", limit - 1}})["success"].get<bool>());
    // An amount so large that adding it to what was already credited today would wrap around.
    EXPECT_FALSE(srv().Result(p, "addPoint", {{"amount", INT64_MAX}})["success"].get<bool>());
    // limit - 1 is already credited, so 2 would end one over. The 1 after it lands exactly on the
    // limit and is accepted, which also shows that the refused amounts did not count towards the
    // day.
    EXPECT_FALSE(srv().Result(p, "addPoint", {{"amount", 2}})["success"].get<bool>());
    EXPECT_TRUE(srv().Result(p, "addPoint", {{"amount", 1}})["success"].get<bool>());
    EXPECT_EQ(srv().Balance(p.id, kSats), limit);
    // A full day on, the allowance is open again, so the same 2 that was refused before now goes
    // through.
    srv().clock.AdvanceMs(24LL * 3600 * 1000);
    p = srv().SignIn("dev-1");
    EXPECT_TRUE(srv().Result(p, "addPoint", {{"amount", 2}})["success"].get<bool>());
}

PEBBLE_BOTH_STORES(FunctionsTest);

}  // namespace
}  // namespace pebble::test
