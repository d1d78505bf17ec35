/*
 * Runs the tournament board of the type selected in PlayfabGameController: its rows, the player's
 * own rank and score, and the countdown to its reset. GetPlayerLeaderboardData starts the path;
 * its reply calls GetTopPlayers, whose own reply rebuilds the rows, and StartCountdown, which
 * keeps one routine per board name. Those routines depend on isTimerActive and the current board,
 * and end when the flag is cleared or another board is selected. A single instance survives scene
 * loads.
 */
#include "online/MyLeaderboardManager.h"

#include <algorithm>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "engine/Log.h"
#include "engine/World.h"
#include "online/LeaderboardPlayerContainer.h"
#include "online/PlayfabGameController.h"
#include "online/fetchBalance.h"
#include "platform/Prefs.h"

namespace {

void Set(const engine::Ref<engine::Text>& t, const std::string& text) {
    t.With([&](engine::Text& w) { w.SetText(text); });
}

// Seconds since the Unix epoch. When utcNow is set it replaces the system clock, so the countdown
// can run against a chosen time.
int64_t NowUtc() {
    if (MyLeaderboardManager::utcNow) {
        return MyLeaderboardManager::utcNow();
    }
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// What the header's countdown counts to, said over it.
const char* EndsIn(const std::string& board) {
    return board == "Daily" ? "DAY ENDS IN" : board == "Monthly" ? "MONTH ENDS IN" : "WEEK ENDS IN";
}

// Without a controller this falls back to the daily board. It is worked out anew on each call, so
// requests and running countdowns notice a change of type.
std::string CurrentBoard() {
    PlayfabGameController* c = PlayfabGameController::Instance.get();
    return PlayfabGameController::BoardOf(c ? c->tournamentType
                                            : PlayfabGameController::TournamentType::DAILY);
}

}  // namespace

// Negative values take their own branch because the sign would otherwise use up the padding: -5
// gives "-05", not "-5". 7 gives "07", and 123 stays "123".
std::string MyLeaderboardManager::TwoDigits(int64_t value) {
    char buf[32];
    if (value < 0) {
        std::snprintf(buf, sizeof buf, "-%02lld", static_cast<long long>(-value));
    } else {
        std::snprintf(buf, sizeof buf, "%02lld", static_cast<long long>(value));
    }
    return buf;
}

void MyLeaderboardManager::OnCreate() {
    RegisterInvokable("Tutorial", &MyLeaderboardManager::Tutorial);
    // An instance already exists, for example one kept across a scene load: the newcomer destroys
    // its whole object and leaves the first in place.
    if (instance) {
        world().Destroy(&object());
        return;
    }
    instance = this;
    world().DontDestroyOnLoad(&object());
}

void MyLeaderboardManager::OnFirstFrame() {
    Invoke("Tutorial", 4);
}

void MyLeaderboardManager::GetPlayerLeaderboardData() {
    // Set before the request, since the countdown routine tests it on entry and would end at once
    // if it were false.
    isTimerActive = true;
    if (auto* client = world().services().Find<platform::BackendClient>()) {
        client->GetLeaderboardAroundPlayer(
            CurrentBoard(), 1, this,
            [this](const platform::LeaderboardResult& r) { OnLeaderboardDataReceived(r); },
            [](const platform::BackendError& e) {
                engine::Log::Warning("Failed to retrieve player leaderboard data: " + e.Report());
            });
    }
}

void MyLeaderboardManager::OnLeaderboardDataReceived(const platform::LeaderboardResult& reply) {
    if (reply.entries.empty()) {
        GetTopPlayers();
        engine::Log::Info("Player data not found in the leaderboard");
        // The board's reset is in the reply all the same: a player with no score yet sees it too.
        StartCountdown(CurrentBoard(), reply);
        return;
    }
    const platform::LeaderboardEntry& e = reply.entries.front();
    // Zero counts as a score here; only a negative value leaves the texts unchanged.
    if (e.value >= 0) {
        Set(URankTxt, std::to_string(e.position + 1) + ".");
        Set(UScoreTxt, std::to_string(e.value));
    }
    GetTopPlayers();
    StartCountdown(CurrentBoard(), reply);
}

void MyLeaderboardManager::GetTopPlayers() {
    if (auto* client = world().services().Find<platform::BackendClient>()) {
        client->GetLeaderboard(
            CurrentBoard(), 0, 50, this,
            [this](const platform::LeaderboardResult& r) { OnLeaderboardReceived(r); },
            [](const platform::BackendError& e) {
                engine::Log::Warning("Failed to retrieve leaderboard: " + e.Report());
            });
    }
}

void MyLeaderboardManager::OnLeaderboardReceived(const platform::LeaderboardResult& reply) {
    engine::SceneObject* container = leaderboardContainer.get();
    if (!container) {
        engine::Log::Warning("The tournament board has no row container");
        return;
    }
    // Loops over a copy of the child list, so destroying children cannot disturb the iteration.
    // World::Destroy frees objects at the end of the frame, so the old rows still exist while the
    // new ones are built.
    const std::vector<engine::SceneObject*> old = container->children();
    for (engine::SceneObject* child : old) {
        world().Destroy(child);
    }
    for (const platform::LeaderboardEntry& e : reply.entries) {
        engine::SceneObject* row =
            world().Instantiate(leaderboardScoreUI, {}, engine::Quat::Identity(), container);
        if (!row) {
            continue;
        }
        // The object is named by the player's identifier, even when the row shows a display name.
        row->SetName(e.playerId);
        if (auto* cell = row->GetComponent<LeaderboardPlayerContainer>()) {
            cell->set_rank(std::to_string(e.position + 1));
            cell->set_userName(e.displayName ? *e.displayName : e.playerId);
            cell->set_score(std::to_string(e.value));
            cell->prize.With([&](engine::SceneObject& p) { p.SetActive(e.position == 0); });
        }
    }
}

// A handle stays in the map after its routine ends and is replaced by the next reply for that
// board.
void MyLeaderboardManager::StartCountdown(const std::string& board,
                                          const platform::LeaderboardResult& reply) {
    // A later reply for the same board replaces its countdown rather than adding a second writer.
    if (auto it = countdowns_.find(board); it != countdowns_.end()) {
        StopRoutine(it->second);
    }
    countdowns_[board] = StartRoutine(RemiainigTimeToDisplay(reply, board));
}

// Finished handles remain in the map, so they are filtered out to count only the running routines.
std::size_t MyLeaderboardManager::countdownsForTest() const {
    return static_cast<std::size_t>(std::count_if(countdowns_.begin(), countdowns_.end(),
                                                  [](const auto& c) { return !c.second.finished(); }));
}

// Both parameters are taken by value: the coroutine lives on across its waits, long after the
// reply reference and the temporary board name of the caller are gone.
engine::Routine MyLeaderboardManager::RemiainigTimeToDisplay(platform::LeaderboardResult reply,
                                                             std::string board) {
    while (isTimerActive) {
        // Waiting comes first, so the texts are first written a second after the reply. Real
        // seconds keep the countdown independent of the game's time scale.
        co_await engine::WaitRealSeconds(1.0f);
        // The texts are the countdown of the board in view: another board's ends here.
        if (!board.empty() && board != CurrentBoard()) {
            co_return;
        }
        if (!reply.nextResetUnix) {
            co_return;  // a board that never resets has no countdown
        }
        // Recomputed from the clock on each pass instead of decremented, so late frames do not add
        // up to drift.
        const int64_t remaining = *reply.nextResetUnix - NowUtc();
        // Whole parts of a signed span: each part carries the sign (minus five seconds is -05).
        const int64_t days = remaining / 86400;
        // Each remainder drops the larger units before dividing. With 93784 seconds left, days is
        // 1, hours 7384 / 3600 = 2, minutes 184 / 60 = 3 and seconds 4, shown as "01 :", "02 :",
        // "03 :" and "04".
        const int64_t hours = remaining % 86400 / 3600;
        const int64_t minutes = remaining % 3600 / 60;
        const int64_t seconds = remaining % 60;
        const std::string d = TwoDigits(days) + " :", h = TwoDigits(hours) + " :",
                          m = TwoDigits(minutes) + " :", s = TwoDigits(seconds);
        Set(daysText, d);
        Set(HoursText, h);
        Set(MinutesText, m);
        Set(SecondsText, s);
        // The header is looked up on each pass, so the countdown goes on with the board's own
        // texts when there is none.
        if (fetchBalance* header = fetchBalance::instance.get()) {
            Set(header->_menudaysText, d);
            Set(header->_menuHoursText, h);
            Set(header->_menuMinutesText, m);
            Set(header->_menuSecondsText, s);
            Set(header->countdownLabel, EndsIn(board));
        }
    }
}

// Clearing the flag does not cut short a wait in progress: the routine finishes its current pass
// and ends at the next loop test. Setting it starts no routine; that takes a leaderboard reply.
void MyLeaderboardManager::StartTimer(bool value) {
    isTimerActive = value;
}

void MyLeaderboardManager::Tutorial() {
    platform::Prefs& prefs = world().services().Get<platform::Prefs>();
    // The stored count is 0 until the tutorial has been shown; raising it here keeps later runs
    // from showing it again.
    if (prefs.GetInt("TutorailData") == 0) {
        leaderboardTutorial.With([](engine::SceneObject& t) { t.SetActive(true); });
        prefs.SetInt("TutorailData", prefs.GetInt("TutorailData") + 1);
    }
}

void MyLeaderboardManager::GetPlayer() {
    if (PlayfabGameController* c = PlayfabGameController::Instance.get()) {
        c->EnrolledInTournament();
    }
}

void MyLeaderboardManager::EnrollTournament() {
    PlayfabGameController* c = PlayfabGameController::Instance.get();
    if (!c) {
        return;
    }
    // Daily and weekly tournaments cost 10, any other type 500. The fee is only chosen here; the
    // controller is asked to subtract it.
    const int32_t fee = c->tournamentType == PlayfabGameController::TournamentType::DAILY    ? 10
                        : c->tournamentType == PlayfabGameController::TournamentType::WEEKLY ? 10
                                                                                             : 500;
    c->subtractPlumoForTournament(fee);
}
