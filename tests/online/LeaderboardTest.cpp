#include "online/LeaderboardPlayerContainer.h"
#include "tests/online/OnlineFixture.h"

namespace online::test {
namespace {

// 2024-03-04 10:00:00 UTC, a Monday: the weekly board resets on 2024-03-11 00:00 UTC.
constexpr int64_t kStart = 1709546400;
constexpr int64_t kWeeklyReset = 1710115200;

class Boards : public OnlineFixture {
  protected:
    void SetUp() override {
        OnlineFixture::SetUp();
        StartServer([] { return kStart * 1000; });
        MyLeaderboardManager::utcNow = [this] { return now_; };
    }
    // Another player with a value on a board (and a name unless empty).
    void Rival(const std::string& name, int32_t value, const std::string& board = "PlayerScore") {
        auto other = std::make_unique<platform::BackendClient>(*http_, server_->address(), "pebble-dev");
        bool done = false;
        platform::BackendClient* o = other.get();
        o->LoginWithCustomId(
            platform::NewDeviceId(), true, {}, {},
            [&, o](const platform::LoginResult& login) {
                GrantWin(login.playerId, value);
                auto post = [&, o] {
                    o->UpdateStatistics({{board, value}}, {}, [&](const bool&) { done = true; }, {});
                };
                if (name.empty()) {
                    post();
                } else {
                    o->UpdateDisplayName(name, {}, [post](const platform::AccountInfo&) { post(); }, {});
                }
            },
            {});
        ASSERT_TRUE(StepUntil([&] { return done; }));
        rivals_.push_back(std::move(other));
    }
    std::vector<LeaderboardPlayerContainer*> Rows() {
        std::vector<LeaderboardPlayerContainer*> out;
        for (engine::SceneObject* row : MyLeaderboardManager::instance->leaderboardContainer->children()) {
            if (!row->destroyed()) {
                out.push_back(row->GetComponent<LeaderboardPlayerContainer>());
            }
        }
        return out;
    }
    int64_t now_ = kStart;
    std::vector<std::unique_ptr<platform::BackendClient>> rivals_;
};

TEST_F(Boards, RowsShowNamesOrTheIdentifierAndOnlyTheFirstHasThePrize) {
    Rival("Ann", 5);
    Rival("", 3);
    const std::string unnamed = rivals_.back()->playerId();
    PlayfabGameController& c = SignedIn();
    LeaderboardManager& simple = *LeaderboardManager::instance;
    MyLeaderboardManager& mine = *MyLeaderboardManager::instance;

    simple.GetTopPlayers();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(simple.RankTxt[0]->text, "1.");
    EXPECT_EQ(simple.NameTxt[0]->text, "Ann");
    EXPECT_EQ(simple.ScoreTxt[0]->text, "5");
    EXPECT_EQ(simple.RankTxt[1]->text, "2.");
    EXPECT_EQ(simple.NameTxt[1]->text, unnamed);
    EXPECT_EQ(simple.RankTxt[2]->text, "") << "rows beyond the reply keep their texts";
    EXPECT_EQ(simple.WinnerTxt->text, "Ann");
    EXPECT_EQ(simple.URankTxt->text, "") << "no value of our own: the own row stays";

    c.tournamentType = PlayfabGameController::TournamentType::WEEKLY;
    mine.GetPlayerLeaderboardData();
    ASSERT_TRUE(Settle());
    std::vector<LeaderboardPlayerContainer*> rows = Rows();
    ASSERT_EQ(rows.size(), 2u) << "an empty around-me reply still fetches the top 50";
    EXPECT_EQ(rows[0]->rank(), "1");
    EXPECT_EQ(rows[0]->userName(), "Ann");
    EXPECT_EQ(rows[0]->score(), "5");
    EXPECT_EQ(rows[1]->userName(), unnamed);
    EXPECT_EQ(rows[1]->object().name(), unnamed);
    EXPECT_TRUE(rows[0]->prize->activeSelf());
    EXPECT_FALSE(rows[1]->prize->activeSelf());
    EXPECT_EQ(mine.URankTxt->text, "");
    // No around-me entry: the board's reset is counted down all the same (the header would otherwise
    // never fill for a player with no score yet).
    ASSERT_TRUE(StepUntil([&] { return !mine.daysText->text.empty(); }));
    EXPECT_EQ(fetchBalance::instance->_menudaysText->text, mine.daysText->text);

    // A value of 0: the tournament view shows the own rank, the simple view does not.
    bool posted = false;
    client_->UpdateStatistics({{"PlayerScore", 0}}, {}, [&](const bool&) { posted = true; }, {});
    ASSERT_TRUE(StepUntil([&] { return posted; }));
    mine.GetPlayerLeaderboardData();
    simple.GetPlayerLeaderboardData();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(mine.URankTxt->text, "3.");
    EXPECT_EQ(mine.UScoreTxt->text, "0");
    EXPECT_EQ(simple.URankTxt->text, "");
    EXPECT_EQ(Rows().size(), 3u) << "the rows are rebuilt from each reply";
}

TEST_F(Boards, TheCountdownRunsToTheResetAndShowsAPassedOneWithASign) {
    PlayfabGameController& c = SignedIn();
    MyLeaderboardManager& mine = *MyLeaderboardManager::instance;
    bool posted = false;
    GrantWin(client_->playerId(), 2);
    client_->UpdateStatistics({{"PlayerScore", 2}}, {}, [&](const bool&) { posted = true; }, {});
    ASSERT_TRUE(StepUntil([&] { return posted; }));
    c.tournamentType = PlayfabGameController::TournamentType::WEEKLY;
    now_ = kWeeklyReset - (6 * 86400 + 14 * 3600 + 3 * 60 + 9);
    mine.GetPlayerLeaderboardData();
    ASSERT_TRUE(StepUntil([&] { return mine.daysText->text == "06 :"; }));
    EXPECT_EQ(mine.HoursText->text, "14 :");
    EXPECT_EQ(mine.MinutesText->text, "03 :");
    EXPECT_EQ(mine.SecondsText->text, "09");
    fetchBalance& header = *fetchBalance::instance;
    EXPECT_EQ(header._menudaysText->text, "06 :");
    EXPECT_EQ(header._menuSecondsText->text, "09");

    now_ = kWeeklyReset + 5;
    ASSERT_TRUE(StepUntil([&] { return mine.SecondsText->text == "-05"; }));
    EXPECT_EQ(mine.daysText->text, "00 :");
    EXPECT_EQ(mine.MinutesText->text, "00 :");

    // Stopped: the wait under way ends with one last write, then the routine ends.
    mine.StartTimer(false);
    StepSeconds(1.3);
    const std::string last = mine.SecondsText->text;
    now_ = kWeeklyReset + 50;
    StepSeconds(1.3);
    EXPECT_EQ(mine.SecondsText->text, last) << "a stopped countdown writes nothing more";
}

// The header's countdown said "-- : --" until the board answered: it says it is loading, then shows
// the board's own reset.
TEST_F(Boards, TheHeadersCountdownSaysLoadingUntilTheBoardsResetArrives) {
    ASSERT_TRUE(world.LoadSceneNow("MainMenu"));
    world.Step(kDt);
    fetchBalance& header = *fetchBalance::instance;
    engine::SceneObject* loading = world.FindIncludingInactive("CountdownLoadingText");
    ASSERT_NE(loading, nullptr);
    EXPECT_TRUE(loading->activeInHierarchy());
    EXPECT_EQ(header._menudaysText->text, "");
    EXPECT_EQ(header._menuSecondsText->text, "");

    PlayfabGameController& c = *PlayfabGameController::Instance;
    ASSERT_TRUE(StepUntil([&] { return c.signedIn(); }));
    bool posted = false;
    GrantWin(client_->playerId(), 2);
    client_->UpdateStatistics({{"PlayerScore", 2}}, {}, [&](const bool&) { posted = true; }, {});
    ASSERT_TRUE(StepUntil([&] { return posted; }));
    c.tournamentType = PlayfabGameController::TournamentType::WEEKLY;
    now_ = kWeeklyReset - (2 * 86400 + 3 * 3600 + 4 * 60 + 5);
    MyLeaderboardManager::instance->GetPlayerLeaderboardData();
    ASSERT_TRUE(StepUntil([&] { return header._menudaysText->text == "02 :"; }));
    world.Step(kDt);
    EXPECT_FALSE(loading->activeInHierarchy());
    EXPECT_EQ(header._menuHoursText->text, "03 :");
    EXPECT_EQ(header.countdownLabel->text, "WEEK ENDS IN");
}

// Each around-me reply used to start one more routine writing the same texts: the header then
// flickered between the daily board's reset and the weekly one's. One countdown per board, and only
// the board in view writes.
TEST_F(Boards, OneCountdownPerBoardAndOnlyTheBoardInViewWritesTheHeader) {
    PlayfabGameController& c = SignedIn();
    MyLeaderboardManager& mine = *MyLeaderboardManager::instance;
    bool posted = false;
    GrantWin(client_->playerId(), 2);
    client_->UpdateStatistics({{"PlayerScore", 2}, {"Daily", 2}}, {}, [&](const bool&) { posted = true; },
                              {});
    ASSERT_TRUE(StepUntil([&] { return posted; }));
    now_ = kWeeklyReset - (6 * 86400 + 14 * 3600 + 3 * 60 + 9);
    c.tournamentType = PlayfabGameController::TournamentType::DAILY;
    mine.GetPlayerLeaderboardData();
    mine.GetPlayerLeaderboardData();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(mine.countdownsForTest(), 1u) << "a second reply for the same board replaces its countdown";
    fetchBalance& label = *fetchBalance::instance;
    ASSERT_TRUE(StepUntil([&] { return label.countdownLabel->text == "DAY ENDS IN"; }))
        << "the header says which board's period it counts";

    c.tournamentType = PlayfabGameController::TournamentType::WEEKLY;
    mine.GetPlayerLeaderboardData();
    ASSERT_TRUE(Settle());
    fetchBalance& header = *fetchBalance::instance;
    // The countdown writes once a second of the game's unscaled clock: three of its ticks.
    for (int second = 0; second < 3; ++second) {
        StepSeconds(1.05);
        EXPECT_EQ(header._menudaysText->text, "06 :") << "the weekly board's reset, second " << second;
        EXPECT_EQ(header._menuHoursText->text, "14 :") << "not the daily board's, second " << second;
    }
    EXPECT_EQ(mine.countdownsForTest(), 1u) << "the daily countdown ended once the weekly board was in view";
}

// BOARD opens the board under the title "WEEKLY TOURNAMENT": its rows are the weekly board's, not
// the "Daily" board the sign-in asked for.
TEST_F(Boards, TheBoardButtonShowsTheWeeklyBoard) {
    Rival("Weekly Winner", 9, "PlayerScore");
    Rival("Daily Winner", 9, "Daily");
    PlayfabGameController& c = SignedIn();
    ASSERT_EQ(c.tournamentType, PlayfabGameController::TournamentType::DAILY);
    world.Find("LeaderboardButton")->GetComponent<engine::Button>()->Click();
    ASSERT_TRUE(Settle());
    std::vector<LeaderboardPlayerContainer*> rows = Rows();
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front()->userName(), "Weekly Winner");
    EXPECT_TRUE(c.LeaderboardPanel->activeInHierarchy());
}

TEST_F(Boards, TheTutorialGateAndTheTournamentViews) {
    PlayfabGameController& c = SignedIn();
    MyLeaderboardManager& mine = *MyLeaderboardManager::instance;
    platform::Prefs& prefs = world.services().Get<platform::Prefs>();
    // The sign-in took most of the view's first 4 s.
    StepSeconds(1);
    ASSERT_GE(world.time().time, 4.0);
    EXPECT_TRUE(mine.leaderboardTutorial->activeSelf()) << "the tutorial opens 4 s after the view is created";
    EXPECT_EQ(prefs.GetInt("TutorailData"), 1);

    mine.leaderboardTutorial->SetActive(false);
    calls_.clear();
    fetchBalance::instance->OpenTournament();
    EXPECT_TRUE(mine.leaderboardTutorial->activeSelf()) << "the second press shows the tutorial again";
    EXPECT_EQ(prefs.GetInt("TutorailData"), 2);
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Last("isEnrolledInTournament"), nullptr);

    struct Row {
        float plumo;
        int view;  // child of go_leaderboard shown
    };
    for (const Row& row : {Row{9.5f, 1}, Row{10.0f, 2}}) {
        for (int i = 0; i < 3; ++i) {
            c.go_leaderboard->Child(i)->SetActive(i == 0);
        }
        prefs.SetFloat("plumo", row.plumo);
        calls_.clear();
        fetchBalance::instance->OpenTournament();
        ASSERT_TRUE(Settle());
        ASSERT_NE(Last("isEnrolledInTournament"), nullptr);
        EXPECT_EQ(Last("isEnrolledInTournament")->args, R"({"leaderBoard":"PlayerScore"})");
        EXPECT_FALSE(c.go_leaderboard->Child(0)->activeSelf()) << row.plumo;
        EXPECT_EQ(c.go_leaderboard->Child(row.view)->activeSelf(), true) << row.plumo;
        EXPECT_EQ(c.go_leaderboard->Child(3 - row.view)->activeSelf(), false) << row.plumo;
    }
    EXPECT_EQ(c.lowBalanceText->text, "10 Plumo \nneeds to participate");
    EXPECT_EQ(c.entryFeeText->text, "Pay 10 Plumo");
    EXPECT_EQ(c.winningPrizeText->text, "17000 Satoshi");
    EXPECT_EQ(c.entryRewardText->text, "The Top Player will get 17000 satoshi at the end of tournament");

    // The daily check is asked for, but the answer switches the kind to the weekly board.
    c.ShowTournament("daily");
    EXPECT_EQ(Last("isEnrolledInTournament")->args, R"({"leaderBoard":"Daily"})");
    ASSERT_TRUE(Settle());
    EXPECT_EQ(c.tournamentType, PlayfabGameController::TournamentType::WEEKLY);

    // Paying the weekly fee enrols: the next check opens the board.
    std::string error;
    ASSERT_TRUE(server_->Credit(client_->playerId(), "PMO", 1000, "test", &error)) << error;
    mine.EnrollTournament();
    ASSERT_TRUE(Settle());
    EXPECT_EQ(Last("subtractPlumoForTournament")->args,
              R"({"amount":10,"isTournamentFee":true,"leaderBoard":"PlayerScore"})");
    EXPECT_FLOAT_EQ(c.TotalPlumo, 0.0f) << "both balances are read again after the fee";
    calls_.clear();
    sent_.clear();
    c.ShowTournament("weekly");
    ASSERT_TRUE(Settle());
    EXPECT_TRUE(mine.LeaderboardPanel->activeSelf());
    EXPECT_FALSE(mine.EntryFee->activeSelf());
    EXPECT_EQ(c.winningPrizeText->text, "17000 SATS");
    bool aroundMe = false;
    for (const auto& r : sent_) {
        aroundMe |= r.url.find("/v1/leaderboards/PlayerScore/around-me") != std::string::npos;
    }
    EXPECT_TRUE(aroundMe);
}

// The entry check that gets no answer used to leave "Checking your entry..." for good: it says why
// and offers a retry, which resolves to the answer.
TEST_F(Boards, AFailedEntryCheckSaysSoAndItsRetryGetsTheAnswer) {
    PlayfabGameController& c = SignedIn();
    c.go_leaderboard->SetActive(true);
    server_.reset();  // the server goes away: the check gets no answer
    c.ShowTournament("weekly");
    EXPECT_EQ(c.enrolmentStatusText->text, PlayfabGameController::kCheckingEntry);
    // The check follows other calls that fail first (the time sync): wait for its own answer.
    ASSERT_TRUE(
        StepUntil([&] { return c.enrolmentStatusText->text != PlayfabGameController::kCheckingEntry; }));
    EXPECT_EQ(c.enrolmentStatusText->text, PlayfabGameController::kEntryNotChecked);
    ASSERT_TRUE(c.enrolmentRetry->activeInHierarchy());

    // It comes back (same store): signed in again, RETRY gets the answer.
    StartServer({});
    std::string refused;
    client_->SetTitleId(c.titleId);
    client_->LoginWithCustomId(
        platform::DeviceUniqueIdentifier(), true, {}, {}, [](const platform::LoginResult&) {},
        [&](const platform::BackendError& e) { refused = e.Report(); });
    ASSERT_TRUE(StepUntil([&] { return client_->signedIn() || !refused.empty(); }));
    ASSERT_TRUE(client_->signedIn()) << refused;
    ASSERT_TRUE(Settle());
    services.prefs().SetFloat("plumo", 10);
    ASSERT_TRUE(c.enrolmentRetry->GetComponent<engine::Button>()->Click());
    EXPECT_FALSE(c.enrolmentRetry->activeSelf()) << "a check under way offers no second one";
    ASSERT_TRUE(Settle());
    EXPECT_FALSE(c.go_leaderboard->Child(0)->activeSelf());
    EXPECT_TRUE(c.go_leaderboard->Child(2)->activeSelf()) << "the entry offer";
}

}  // namespace
}  // namespace online::test
