#pragma once
// The tournament board: the player's rank on the board of the current tournament kind, the top 50
// as generated rows, the countdown to the board's next reset (mirrored into the menu header), the
// board's tutorial and the fee button.

#include <cstdint>
#include <functional>

#include <map>

#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"
#include "engine/World.h"
#include "platform/BackendClient.h"

class MyLeaderboardManager : public engine::Component {
  public:
    static inline engine::Ref<MyLeaderboardManager> instance;
    PEBBLE_CLASS_SLOT(instance);
    // The current UTC time in Unix seconds; tests fix it.
    static inline std::function<int64_t()> utcNow;
    PEBBLE_CLASS_SLOT(utcNow);

    engine::Ref<engine::SceneObject> leaderboardTutorial;
    engine::Ref<engine::SceneObject> leaderboardContainer;
    engine::Template leaderboardScoreUI;  // one row, with a LeaderboardPlayerContainer on its root
    engine::Ref<engine::Text> URankTxt, UNameTxt, UScoreTxt;
    engine::Ref<engine::Text> daysText, HoursText, MinutesText, SecondsText;
    engine::Ref<engine::SceneObject> LeaderboardPanel;
    engine::Ref<engine::SceneObject> EntryFee;

    void OnCreate() override;
    void OnFirstFrame() override;

    void GetPlayerLeaderboardData();
    void OnLeaderboardDataReceived(const platform::LeaderboardResult& reply);
    void GetTopPlayers();
    void OnLeaderboardReceived(const platform::LeaderboardResult& reply);
    void Tutorial();
    void StartTimer(bool value);
    // The countdown of `board` (its reply's reset): it writes the texts only while `board` is the
    // tournament's in view, and ends when another board is.
    engine::Routine RemiainigTimeToDisplay(platform::LeaderboardResult reply, std::string board = "");
    // One countdown routine per board: a later reply for the board replaces the running one.
    void StartCountdown(const std::string& board, const platform::LeaderboardResult& reply);
    std::size_t countdownsForTest() const;
    void GetPlayer();
    void EnrollTournament();

    bool isTimerActiveForTest() const { return isTimerActive; }
    // "05 :", "-05" … one part of the countdown.
    static std::string TwoDigits(int64_t value);

  private:
    bool isTimerActive = false;
    std::map<std::string, engine::RoutineHandle> countdowns_;
};
