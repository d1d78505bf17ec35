/*
 * Runs the main menu's sign-in against the in-process backend and compares what the player would
 * see with what went over the wire. Most tests begin with SignedIn(), which comes back once the
 * sign-in and its follow-up requests are answered, then act on the controller and call Settle()
 * before reading panels, texts or preferences. Request order is read from the fixture's sent_ and
 * calls_, which keep growing through a test, so a check on a later stretch has to note where that
 * stretch began.
 */
#include <algorithm>

#include "online/ReferralCodeDemo.h"
#include "tests/online/OnlineFixture.h"

namespace online::test {
namespace {

// A null reference counts as hidden, so a false result does not prove that the object exists.
bool Shown(const engine::Ref<engine::SceneObject>& o) {
    return o && o->activeInHierarchy();
}

using SignIn = OnlineFixture;

TEST_F(SignIn, FollowsTheSignInOrderAndOpensTheNameDialogForANewDevice) {
    ASSERT_TRUE(world.LoadSceneNow("MainMenu"));
    PlayfabGameController* c = PlayfabGameController::Instance.get();
    ASSERT_NE(c, nullptr);
    // The overlay is judged as the sign-in goes out: a fast answer may be delivered, and the overlay
    // taken down, within the frame that sent it.
    bool overlayAtSignIn = false;
    // This takes the place of the observer that Connect installed, so it has to call Record
    // itself; otherwise sent_ and calls_ would stay empty and the checks below would have nothing
    // to read.
    http_->SetObserver([&](const platform::HttpRequest& r) {
        Record(r);
        if (r.url.find("/v1/auth/device") != std::string::npos) {
            overlayAtSignIn = Shown(c->loding_canva);
        }
    });
    // The sign-in must go out within this one frame: the flag starts as false and is read right
    // after the step.
    world.Step(kDt);
    EXPECT_TRUE(overlayAtSignIn) << "the loading overlay covers the menu until the sign-in answers";
    ASSERT_TRUE(StepUntil([&] { return c->signedIn(); }));
    EXPECT_FALSE(Shown(c->loding_canva));
    ASSERT_TRUE(Settle());
    // Each "createUser" chain ends before the next begins only if the answers come within the 3 s
    // of game time between them.
    ASSERT_TRUE(StepSecondsAnswered(3.5));
    // The 3.5 s above reach past the second "createUser", due 3 s after the first; this wait lets
    // the rest of its chain be answered before the lists are read.
    ASSERT_TRUE(Settle());

    ASSERT_FALSE(sent_.empty());
    // Taking the front entry also fixes the order: no request of any kind may go out before the
    // device sign-in.
    EXPECT_NE(sent_.front().url.find("/v1/auth/device"), std::string::npos);
    nlohmann::json login = nlohmann::json::parse(sent_.front().body);
    EXPECT_EQ(login["device_id"], platform::DeviceUniqueIdentifier());
    EXPECT_EQ(login["create_account"], true);
    EXPECT_EQ(login["title_id"], "pebble-dev");

    // Each "createUser" answer leads to "getPlumo", whose answer leads to "getPoints".
    std::vector<std::string> chain;
    // These point into calls_, so no frame may be stepped while they are in use: a newly recorded
    // call could make the vector reallocate.
    std::vector<const SentCall*> creates;
    for (const SentCall& call : calls_) {
        if (call.name == "createUser" || call.name == "getPlumo" || call.name == "getPoints") {
            chain.push_back(call.name);
        }
        if (call.name == "createUser") {
            creates.push_back(&call);
        }
    }
    EXPECT_EQ(chain, (std::vector<std::string>{"createUser", "getPlumo", "getPoints", "createUser",
                                               "getPlumo", "getPoints"}));
    ASSERT_EQ(creates.size(), 2u);
    EXPECT_TRUE(creates[0]->recordEvent);
    EXPECT_FALSE(creates[1]->recordEvent);
    // Game time moves in steps of 0.02 s, so a tolerance of 0.05 lets the timer land up to two
    // frames off.
    EXPECT_NEAR(creates[1]->gameTime - creates[0]->gameTime, 3.0, 0.05);
    const std::vector<std::string> names = Names();
    EXPECT_EQ(std::count(names.begin(), names.end(), "hasDayPassed"), 1);

    // Looks through everything sent so far, so these checks leave the order and number of the
    // requests open.
    auto sentTo = [&](const std::string& part) {
        return std::any_of(sent_.begin(), sent_.end(),
                           [&](const auto& r) { return r.url.find(part) != std::string::npos; });
    };
    EXPECT_TRUE(sentTo("/v1/account"));
    EXPECT_TRUE(sentTo("/v1/leaderboards/PlayerScore?start=0&max=10"));
    EXPECT_TRUE(sentTo("/v1/leaderboards/Daily/around-me?max=1"));
    EXPECT_TRUE(sentTo("/v1/inventory"));

    EXPECT_TRUE(Shown(c->UserNamePanel)) << "a new account has no display name";
    EXPECT_TRUE(Shown(c->EarnSatPanel));
    EXPECT_EQ(c->Totalsats, 0);
    ReferralCodeDemo* referral = c->GetComponent<ReferralCodeDemo>();
    ASSERT_NE(referral, nullptr);
    EXPECT_EQ(referral->referralCode, client_->playerId());
    EXPECT_TRUE(referral->redeemGroup->activeSelf()) << "no referral badge yet: the code can be redeemed";
}

TEST_F(SignIn, ANameIsTakenOnceAndTheDialogSaysSo) {
    // Another device takes the name first.
    platform::BackendClient other(*http_, server_->address(), "pebble-dev");
    bool named = false;
    // The rename is sent from the login's callback because it needs the session that the login
    // opens. This client shares http_ with the menu's own, so the same stepping serves both, and
    // its requests are recorded too.
    other.LoginWithCustomId(platform::NewDeviceId(), true, {}, {},
                            [&](const platform::LoginResult&) {
                                other.UpdateDisplayName(
                                    "Taken1", {}, [&](const platform::AccountInfo&) { named = true; }, {});
                            },
                            {});
    ASSERT_TRUE(StepUntil([&] { return named; }));

    PlayfabGameController& c = SignedIn();
    ASSERT_TRUE(Shown(c.UserNamePanel));
    c.UserNameField->SetText("Taken1");
    c.SetName();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(c.UserNoticeText->text, "*Name is already exist.");
    EXPECT_TRUE(Shown(c.UserNamePanel));
    EXPECT_FALSE(Shown(c.ReferralPanel));

    c.UserNameField->SetText("Fresh1");
    c.SetName();
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(Shown(c.UserNamePanel));
    EXPECT_TRUE(Shown(c.ReferralPanel));
    EXPECT_EQ(world.services().Get<platform::Prefs>().GetString("DisplayName"), "Fresh1");
}

// A name the server refuses for another reason than being taken says that reason, not "already exist".
TEST_F(SignIn, ARefusedNameSaysTheServersReason) {
    PlayfabGameController& c = SignedIn();
    // The first three names have 0, 2 and 33 characters, outside the range of 3 to 25. " Pad" has
    // 4, so only the rule about spaces can refuse it. Each refusal must leave the dialog open for
    // the next case.
    const std::pair<const char*, const char*> cases[] = {
        {"", "*Name must be 3 to 25 characters long."},
        {"ab", "*Name must be 3 to 25 characters long."},
        {"a name far too long for the board", "*Name must be 3 to 25 characters long."},
        {" Pad", "*Name must not begin or end with a space."},
    };
    for (const auto& [name, said] : cases) {
        SCOPED_TRACE(name);
        c.UserNameField->SetText(name);
        c.SetName();
        ASSERT_TRUE(Settle());
        EXPECT_EQ(c.UserNoticeText->text, said);
        EXPECT_TRUE(Shown(c.UserNamePanel));
    }
}

TEST_F(SignIn, AKnownNameIsStoredAndTheDialogStaysClosed) {
    PlayfabGameController& first = SignedIn();
    first.SetPlayerDisplayName("Known1");
    ASSERT_TRUE(Settle());
    // With the stored copy gone, the name found at the end can only have come back from the
    // server.
    world.services().Get<platform::Prefs>().DeleteKey("DisplayName");
    // The same device on a later start.
    world.LoadSceneNow("Start");
    world.Step(kDt);
    // The controller outlives a scene load, so a later start is imitated by clearing the static
    // instance. Otherwise the new menu's controller would give way to the old one, as the next
    // test shows.
    PlayfabGameController::Instance.Reset();
    world.LoadSceneNow("MainMenu");
    PlayfabGameController* c = PlayfabGameController::Instance.get();
    ASSERT_TRUE(StepUntil([&] { return c->signedIn(); }));
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(Shown(c->UserNamePanel));
    EXPECT_EQ(world.services().Get<platform::Prefs>().GetString("DisplayName"), "Known1");
}

TEST_F(SignIn, ASecondControllerDestroysItselfAndKeepsTheFirstOnesBalances) {
    PlayfabGameController& c = SignedIn();
    // A new account has a balance of 0, so 77 would be lost if the second controller took over or
    // fetched balances again. The panel is closed by hand for the same reason: reopening it would
    // show.
    c.Totalsats = 77;
    c.EarnSatPanel->SetActive(false);
    world.LoadSceneNow("MainMenu");
    world.Step(kDt);
    world.Step(kDt);
    EXPECT_EQ(PlayfabGameController::Instance.get(), &c);
    EXPECT_EQ(world.FindObjectsOfType<PlayfabGameController>().size(), 1u);
    EXPECT_EQ(c.Totalsats, 77);
    EXPECT_FALSE(Shown(c.EarnSatPanel)) << "the earn-sats panel opens once per run";
}

TEST_F(SignIn, AnExpiredTicketLeadsToOneNewSignInAndOneRepeat) {
    // Shared ownership because the server keeps the clock function until TearDown, after this
    // test's locals are gone; atomic so that the test can move the clock while the server reads
    // it. The server must be replaced before SignedIn, so that the ticket is issued under this
    // clock.
    auto offset = std::make_shared<std::atomic<int64_t>>(0);
    StartServer([offset] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch())
                   .count() +
               offset->load();
    });
    PlayfabGameController& c = SignedIn();
    const std::size_t before = sent_.size();
    *offset = int64_t{2} * 86400 * 1000;  // past the ticket's lifetime
    // The clock is now 172,800,000 ms (two days) ahead while the client still holds its old
    // ticket. The first "getPoints" is refused, a new sign-in follows, and the call is repeated
    // once.
    c.GetPoint();
    ASSERT_TRUE(Settle());
    std::vector<std::string> urls;
    for (std::size_t i = before; i < sent_.size(); ++i) {
        // The menu's time and probe requests may fall in between; only the backend's count here.
        if (const std::size_t at = sent_[i].url.find("/v1/"); at != std::string::npos) {
            // Keeping only the part from "/v1/" on makes the expected list independent of the
            // address the server got.
            urls.push_back(sent_[i].url.substr(at));
        }
    }
    EXPECT_EQ(urls, (std::vector<std::string>{"/v1/functions/getPoints", "/v1/auth/device",
                                              "/v1/functions/getPoints"}));
}

TEST_F(SignIn, NoTicketNorFullDeviceIdentifierIsLogged) {
    // Must exist before SignedIn, so that lines logged during the sign-in itself are captured as
    // well.
    engine::LogCapture log;
    PlayfabGameController& c = SignedIn();
    c.GetBalance("PMO");
    c.UpdateBalance("PMO", 1, "LevelComplete");
    ASSERT_TRUE(Settle());
    std::string ticket;
    for (const auto& r : sent_) {
        for (const auto& [name, value] : r.headers) {
            if (name == "Authorization") {
                // The first 7 characters are not part of the ticket; with them left in, the search
                // would miss a ticket logged on its own.
                ticket = value.substr(7);
            }
        }
    }
    // Without a ticket in hand, the log check below would prove nothing.
    ASSERT_FALSE(ticket.empty());
    EXPECT_FALSE(log.Contains(ticket));
    EXPECT_FALSE(log.Contains(platform::DeviceUniqueIdentifier()));
}

}  // namespace
}  // namespace online::test
