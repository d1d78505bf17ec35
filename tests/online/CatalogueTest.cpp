/*
 * Runs the game's PlayfabGameController against a live test server and checks what it sends for
 * each action and what it does with the answers. A test signs in, triggers an action, and calls
 * Settle to let the requests finish before it looks at the recorded calls, the controller's
 * balances, the stored preferences and the texts on screen. A LinkedRewards takes the place of the
 * rewards side, so that logins, locks and toasts can be counted. Both calls_ and sent_ also hold
 * the traffic of the sign-in, so tests clear them or remember a position first.
 */
#include <cmath>

#include "online/ReferralCodeDemo.h"
#include "online/RewardsLink.h"
#include "tests/online/OnlineFixture.h"

namespace online::test {
namespace {

// A linked ZEBEDEE account, as the rewards side would report it.
struct LinkedRewards : RewardsLink {
    // Set to false by a test to play a player who has not linked an account.
    bool linked = true;
    // The counters and the toast list record what the controller asked for; nothing is really
    // started or shown.
    int logins = 0;
    int locks = 0;
    std::vector<std::string> toasts;
    bool ZbdLoggedIn() override { return linked; }
    void ZbdStartLogin() override { ++logins; }
    void CashOutRewardClicked() override { ++locks; }
    void ShowToast(const std::string& text, int) override { toasts.push_back(text); }
};

class Catalogue : public OnlineFixture {
  protected:
    void SetUp() override {
        OnlineFixture::SetUp();
        // Registered under the interface type, which is how the controller looks it up. The tests
        // go on changing and reading this same object after signing in.
        world.services().Provide<RewardsLink>(rewards);
    }
    // The argument object of the last call of `name`, with a current Unix time in "timestamp" shown as 0.
    std::string ArgsOf(const std::string& name) {
        const SentCall* call = Last(name);
        if (!call) {
            return "(not sent)";
        }
        // The ordered variant keeps the keys as they were sent, so comparing the dumped text
        // checks their order as well as their values.
        nlohmann::ordered_json args = nlohmann::ordered_json::parse(call->args);
        if (args.is_object() && args.contains("timestamp")) {
            const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                                    std::chrono::system_clock::now().time_since_epoch())
                                    .count();
            const int64_t t = args["timestamp"].get<int64_t>();
            // A time within a minute of now becomes 0 so that the expected text can be fixed. Any
            // other value is left in place and makes the comparison fail visibly.
            args["timestamp"] = std::llabs(now - t) < 60 ? 0 : t;
        }
        return args.dump();
    }
    LinkedRewards rewards;
};

TEST_F(Catalogue, EveryCallSendsExactlyItsArgumentObject) {
    using TT = PlayfabGameController::TournamentType;
    struct Row {
        const char* function;
        std::function<void(PlayfabGameController&)> send;
        const char* args;
        // Whether the call is expected to carry the flag of that name.
        bool recordEvent;
    };
    // Calls without arguments are expected to send null, not an empty object. WithdrawPlumo is
    // given -2.5 and must send 2.5. The rows share one signed-in controller, so whatever a row
    // sets stays set for those after it.
    const std::vector<Row> rows = {
        {"UpdateBalance", [](auto& c) { c.UpdateBalance("BTC", 10, "Follow"); },
         R"({"amount":10,"type":"Follow","symbol":"BTC"})", false},
        {"UpdateBalance", [](auto& c) { c.UpdateBalance("PMO", 1, "LevelComplete"); },
         R"({"amount":1,"type":"LevelComplete","symbol":"PMO"})", false},
        {"addPoint", [](auto& c) { c.AddPoint(5); }, R"({"amount":5})", false},
        {"subtractPoint", [](auto& c) { c.SubtractPoint(3); }, R"({"amount":3})", false},
        {"UpdateHighScore", [](auto& c) { c.CheckHighScore(1200); }, R"({"amount":1200})", false},
        {"getPoints", [](auto& c) { c.GetPoint(); }, "null", true},
        {"getsatRedeemed", [](auto& c) { c.GetsatRedeemed(); }, "null", true},
        {"getPlumo", [](auto& c) { c.GetPlumo(); }, "null", false},
        {"createUser", [](auto& c) { c.CreatePlumoUser(); }, "null", true},
        {"createUser", [](auto& c) { c.loginVarnexServer(); }, "null", false},
        {"hasDayPassed", [](auto& c) { c.CheckHasDayPassed(); }, "null", false},
        {"GetBalance", [](auto& c) { c.GetBalance("PMO"); }, R"({"symbol":"PMO"})", false},
        {"isEnrolledInTournament", [](auto& c) { c.ShowTournament("daily"); }, R"({"leaderBoard":"Daily"})",
         true},
        {"isEnrolledInTournament", [](auto& c) { c.ShowTournament("monthly"); },
         R"({"leaderBoard":"Monthly"})", true},
        {"subtractPlumoForTournament",
         [](auto& c) {
             c.tournamentType = TT::MONTHLY;
             MyLeaderboardManager::instance->EnrollTournament();
         },
         R"({"amount":500,"isTournamentFee":true,"leaderBoard":"Monthly"})", false},
        {"subtractPlumoForTournament",
         [](auto& c) {
             // A value that names neither tournament: the call still goes out, with an empty
             // leaderBoard.
             c.tournamentType = static_cast<TT>(7);
             c.subtractPlumoForTournament(10);
         },
         R"({"amount":10,"isTournamentFee":true,"leaderBoard":""})", false},
        {"addPlumo", [](auto& c) { c.AddPlumo(3, "Spinner", true); },
         R"({"score":3,"type":"Spinner","timestamp":0,"isTournamentFee":true})", false},
        {"withdrawPlumo", [](auto& c) { c.WithdrawPlumo("a@example.com", "0xabc", -2.5f); },
         R"({"address":"0xabc","amountInPlumo":2.5,"symbol":"PLUMO","market":"ethereum","timestamp":0})",
         false},
        {"withdraw",
         [](auto& c) {
             // The daily cap is 200 and 120 is already used, which leaves 80. That is less than
             // the balance of 150, so 80 is sent; the 999 passed in plays no part.
             c.Totalsats = 150;
             c.SetWithdrawCountsForTest(120, 120);
             c.Withdraw(999);
         },
         R"({"amount":80})", false},
        {"RedeemReferral",
         [](auto& c) {
             c.template GetComponent<ReferralCodeDemo>()->inputReferralCode->SetText("");
             c.template GetComponent<ReferralCodeDemo>()->OnRedeemClicked();
         },
         R"({"referralCode":""})", true},
    };
    PlayfabGameController& c = SignedIn();
    for (const Row& row : rows) {
        // Leaves the row's own calls as the ones to find, so an earlier row for the same function
        // cannot satisfy this one.
        calls_.clear();
        row.send(c);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(ArgsOf(row.function), row.args) << row.function;
        // A call that was not sent has already failed the check above, as ArgsOf returned "(not
        // sent)"; there is then no flag to read.
        if (const SentCall* call = Last(row.function)) {
            EXPECT_EQ(call->recordEvent, row.recordEvent) << row.function;
        }
    }
}

TEST_F(Catalogue, BalanceUpdatesReadBothBalancesBackInOrder) {
    PlayfabGameController& c = SignedIn();
    GrantWin(client_->playerId(), 1);  // the level the credit is for, won and verified
    calls_.clear();
    c.UpdateBalance("PMO", 1, "LevelComplete");
    ASSERT_TRUE(Settle());
    std::vector<std::string> balances;
    for (const SentCall& call : calls_) {
        if (call.name == "GetBalance") {
            balances.push_back(call.args);
        }
    }
    // Both balances are read, BTC first, although just PMO was credited.
    EXPECT_EQ(balances, (std::vector<std::string>{R"({"symbol":"BTC"})", R"({"symbol":"PMO"})"}));
    EXPECT_FLOAT_EQ(c.TotalPlumo, 1.0f);
    EXPECT_FLOAT_EQ(world.services().Get<platform::Prefs>().GetFloat("PMO"), 1.0f);
}

TEST_F(Catalogue, GetBalanceTruncatesWhileGetPlumoKeepsTheFraction) {
    PlayfabGameController& c = SignedIn();
    // The header strip and its animation appear some frames after the sign-in, so they are waited
    // for before being used.
    ASSERT_TRUE(StepUntil([&] { return fetchBalance::instance && fetchBalance::instance->animForTest(); }));
    fetchBalance& header = *fetchBalance::instance;
    EXPECT_EQ(header.plumoText->text, "0.00 pmo");
    EXPECT_FALSE(header.animForTest()->enabled()) << "the header's animation plays only above 0";
    // A hundredth is enough to count as above 0, even though the whole part is still 0.
    c.TotalPlumo = 0.01f;
    world.Step(kDt);
    EXPECT_TRUE(header.animForTest()->enabled());

    std::string error;
    // PMO is credited in hundredths, so 1275 is 12.75; PT is in whole points.
    ASSERT_TRUE(server_->Credit(client_->playerId(), "PMO", 1275, "test", &error)) << error;
    ASSERT_TRUE(server_->Credit(client_->playerId(), "PT", 199, "test", &error)) << error;
    c.GetPlumo();
    ASSERT_TRUE(Settle());
    EXPECT_FLOAT_EQ(c.TotalPlumo, 12.75f);
    EXPECT_FLOAT_EQ(world.services().Get<platform::Prefs>().GetFloat("plumo"), 12.75f);
    EXPECT_EQ(c.Totalsats, 199) << "the getPlumo answer reads the points again";

    c.GetBalance("PMO");
    c.GetBalance("BTC");
    ASSERT_TRUE(Settle());
    // GetBalance drops the fraction in the controller's total but stores the full 12.75 under
    // "PMO". The value GetPlumo stored under "plumo" stays as it was.
    EXPECT_FLOAT_EQ(c.TotalPlumo, 12.0f);
    EXPECT_FLOAT_EQ(world.services().Get<platform::Prefs>().GetFloat("PMO"), 12.75f);
    EXPECT_FLOAT_EQ(world.services().Get<platform::Prefs>().GetFloat("plumo"), 12.75f);
    EXPECT_EQ(c.Totalsats, 199);

    StepSeconds(1.1);  // the strip refreshes once a second
    EXPECT_EQ(header.plumoText->text, "12.00 pmo");
    // The profile shows the amount with its fraction, while the header above shows the truncated
    // total.
    EXPECT_EQ(world.Find("ProfilePlumo")->GetComponent<engine::Text>()->text, "12.75 plumo");
    EXPECT_EQ(header.MenuSatValueTxt->text, "199 sats");
}

TEST_F(Catalogue, CoinsConvertToPointsByTheAbsoluteDifference) {
    struct Row {
        int32_t sats;
        int32_t sent;
    };
    for (const Row& row : {Row{4, 6}, Row{15, 5}}) {
        // The sign-in is done for the first row; the second goes on with the same controller.
        PlayfabGameController& c = row.sats == 4 ? SignedIn() : *PlayfabGameController::Instance;
        world.services().Get<platform::Prefs>().SetInt("TotalCoins", 70);
        // 70 stored coins and 30 new ones make 100, worth 10 points at 10 coins each. Against 4
        // points the difference sent is 6, and against 15 it is 5, without a sign.
        c.PerUnit = 10;
        c.Totalsats = row.sats;
        calls_.clear();
        c.AddCoinsToGame(30);
        EXPECT_EQ(world.services().Get<platform::Prefs>().GetInt("TotalCoins"), 100);
        ASSERT_TRUE(Settle());
        EXPECT_EQ(ArgsOf("addPoint"), R"({"amount":)" + std::to_string(row.sent) + "}");
        EXPECT_NE(Last("getPoints"), nullptr) << "the answer reads the points back";
    }
}

TEST_F(Catalogue, AHighScoreIsPostedOnlyAfterTheServerAnswered) {
    PlayfabGameController& c = SignedIn();
    // Everything from this index on was sent after the sign-in.
    const std::size_t before = sent_.size();
    c.CheckHighScore(1200);
    ASSERT_TRUE(Settle());
    std::vector<std::string> order;
    std::string statistics;
    for (std::size_t i = before; i < sent_.size(); ++i) {
        // The menu's time and probe requests may fall in between; only the backend's count here.
        if (const std::size_t at = sent_[i].url.find("/v1/"); at != std::string::npos) {
            // Cuts off the scheme, host and port, leaving a path that can be compared with fixed
            // text.
            order.push_back(sent_[i].url.substr(at));
            // Overwritten by each backend request, so it ends up as the body of the last one,
            // which the check of the order shows to be the statistics post.
            statistics = sent_[i].body;
        }
    }
    ASSERT_EQ(order, (std::vector<std::string>{"/v1/functions/UpdateHighScore", "/v1/statistics"}));
    EXPECT_EQ(nlohmann::json::parse(statistics),
              nlohmann::json::parse(R"({"statistics":[{"name":"PlayerScore","value":1200}]})"));
}

TEST_F(Catalogue, WithdrawalAmountsFollowTheDailyCap) {
    PlayfabGameController& c = SignedIn();
    c.OnOpenWithdrawPanel();
    // Nothing to withdraw: refused on the device.
    calls_.clear();
    c.Totalsats = 0;
    c.Withdraw(0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(c.ErrorMsg->text, "NOT ENOUGH BALANCE!");
    EXPECT_EQ(Last("withdraw"), nullptr);

    // Not linked: the ZEBEDEE login starts instead.
    rewards.linked = false;
    c.Totalsats = 50;
    // Refused before anything is sent, with the login started on the rewards side instead.
    c.Withdraw(0);
    EXPECT_EQ(rewards.logins, 1);
    EXPECT_EQ(Last("withdraw"), nullptr);
    rewards.linked = true;

    // 50 with nothing withdrawn: the whole balance; the server wants a linked payout account.
    c.SetWithdrawCountsForTest(0, 0);
    c.Withdraw(0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(ArgsOf("withdraw"), R"({"amount":50})");
    EXPECT_EQ(c.ErrorMsg->text, "please login with ZEBEDEE");
    EXPECT_EQ(rewards.logins, 2);

    // A successful payout of 50 moves the bar a quarter.
    c.OnOpenWithdrawPanel();
    c.Withdraw(0);
    // Called directly in place of a real payout. No frame runs between Withdraw and these checks,
    // so the server's answer to the request cannot have changed the texts yet.
    c.PaymentSuccessful();
    EXPECT_EQ(c.FillText->text, "50/200");
    EXPECT_FLOAT_EQ(c.FillSlider->value, 0.25f);

    // The bar already full: nothing is asked for (the server refuses 0); the lock starts.
    c.Totalsats = 30;
    c.SetWithdrawCountsForTest(200, 200);
    // Compared as a difference, so the check does not depend on how many locks the steps above
    // started.
    const int locks = rewards.locks;
    // The calls are not cleared here, so this is still the request for 50. A new one for 0 would
    // replace it and show up as different text.
    const std::string before = ArgsOf("withdraw");
    c.Withdraw(0);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(ArgsOf("withdraw"), before);
    EXPECT_EQ(c.ErrorMsg->text, "DAILY LIMIT REACHED!");
    EXPECT_EQ(rewards.locks, locks + 1);
}

TEST_F(Catalogue, TheAmountCheckOfTheWalletScreen) {
    PlayfabGameController& c = SignedIn();
    engine::SceneObject* holder = world.CreateObject("WalletFields");
    auto* input = world.CreateObject("Amount", holder)->AddComponent<engine::InputField>();
    auto* currency = world.CreateObject("Currency", holder)->AddComponent<engine::Text>();
    auto* error = world.CreateObject("Error", holder)->AddComponent<engine::Text>();
    // The controller is handed fields made for this test, so the check runs without the wallet
    // screen itself.
    c.withdrawalAmountInput = input;
    c.dropDownCurrencyText = currency;
    c.errorMessage = error;
    currency->text = "PMO";
    c.TotalPlumo = 10;
    struct Row {
        const char* input;
        const char* message;  // "" when it passes
    };
    // With a balance of 10, exactly 10 passes and 10.01 is too much. Text that is no number, zero
    // and negative amounts share one message.
    for (const Row& row : {Row{"10", ""}, Row{"10.01", "Insufficient Balance"}, Row{"abc", "Invalid Amount"},
                           Row{"0", "Invalid Amount"}, Row{"-3", "Invalid Amount"}}) {
        error->text = "";
        // Hidden again before each row, so a line left showing by the previous row cannot pass for
        // this one's.
        error->object().SetActive(false);
        input->SetText(row.input);
        c.AmountValidate();
        EXPECT_EQ(error->text, row.message) << row.input;
        EXPECT_EQ(error->object().activeSelf(), std::string(row.message) != "") << row.input;
    }
    StepSeconds(1.6);
    EXPECT_FALSE(error->object().activeSelf()) << "the error line hides 1.5 s after it was shown";
}

TEST_F(Catalogue, ARefusedTokenTransferShowsTheServersReason) {
    PlayfabGameController& c = SignedIn();
    // The server turns the address down in a normal reply, whose reason should reach the player as
    // the toast.
    c.WithdrawPlumo("a@example.com", "not-an-address", 1.1f);
    ASSERT_TRUE(Settle());
    // Stops the test here if there is no toast, since the next checks read the first one.
    ASSERT_EQ(rewards.toasts.size(), 1u);
    EXPECT_FALSE(rewards.toasts[0].empty());
    EXPECT_NE(rewards.toasts[0], "Withdraw Failed") << "a refusal is an answer, not an error";
}

}  // namespace
}  // namespace online::test
