// Answers read as the game reads them: records whose members keep their JSON types on refusals,
// and amounts as the game's 32-bit floats arrive.
#include "backend/providers/sandbox.h"
#include "test_server.h"

namespace pebble::test {
namespace {

using nlohmann::json;

class ClientAnswersTest : public StoreTest {};

TEST_P(ClientAnswersTest, ARefusedCodeExchangeAnswersDataNullAndLogsTheReason) {
    Player p = srv().SignIn("dev-answers-1");
    struct Row {
        const char* field;
        const char* value;
        const char* reason;
    };
    for (const Row& row : {Row{"grant_type", "password", "unsupported grant_type"},
                           Row{"client_id", "someone-else", "unknown client_id"},
                           Row{"code", "no-such-code", "The ZEBEDEE login was refused; please try again"}}) {
        json args = {{"client_id", srv().services().settings.zbd.client_id},
                     {"code_verifier", kVerifier},
                     {"grant_type", "authorization_code"},
                     {"redirect_uri", kRedirect},
                     {"code", "no-such-code"}};
        args[row.field] = row.value;
        Reply r = srv().Call(p, "getUserData", args);
        ASSERT_EQ(r.status, 200) << r.body.dump();
        const json& result = r.body["function_result"];
        EXPECT_EQ(result["type"], "getUserData");
        EXPECT_EQ(result["success"], false);
        EXPECT_TRUE(result["data"].is_null()) << row.field << ": " << result.dump();
        EXPECT_EQ(r.body["logs"], json::array({row.reason})) << row.field;
    }
}

TEST_P(ClientAnswersTest, AFloatAmountIsRoundedToHundredthsWithinFloatPrecision) {
    Player p = srv().SignIn("dev-answers-2");
    srv().Credit(p.id, "PMO", 1000);
    const std::string address = "0xAbCdEf0123456789abcdef0123456789ABCDEF01";
    struct Row {
        json amount;
        bool ok;
        const char* data;  // for refusals
    };
    const Row rows[] = {
        {1.100000023841858, true, ""},    // 1.1f widened
        {0.10000000149011612, true, ""},  // 0.1f widened
        {2.5, true, ""},
        {1.234, false, "Invalid amount"},
        {"abc", false, "Invalid amount"},
        {-1, false, "Invalid amount"},
    };
    int64_t paid = 0;
    for (const Row& row : rows) {
        Reply r = srv().Call(p, "withdrawPlumo",
                             {{"address", address},
                              {"amountInPlumo", row.amount},
                              {"symbol", "PLUMO"},
                              {"market", "ethereum"},
                              {"timestamp", 1709546400}});
        ASSERT_EQ(r.status, 200) << row.amount << ": " << r.body.dump();
        const json& result = r.body["function_result"];
        EXPECT_EQ(result["success"], row.ok) << row.amount << ": " << result.dump();
        if (!row.ok) {
            EXPECT_EQ(result["data"], row.data) << row.amount;
        }
    }
    paid = srv().services().sandbox->PaymentsTo(address);
    EXPECT_EQ(paid, 110 + 10 + 250);
    EXPECT_EQ(srv().Balance(p.id, "PMO"), 1000 - 370);
}

PEBBLE_BOTH_STORES(ClientAnswersTest);

}  // namespace
}  // namespace pebble::test
