/*
 * Declares a component that pairs each of its two backend requests with a success handler and an
 * error handler. The handler for the top rows also starts the player's own request, so one call
 * refreshes both parts.
 */
#pragma once
// The simple leaderboard view: fixed text rows with the top 10 of "PlayerScore" and the player's own rank.

#include <vector>

#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Widgets.h"
#include "platform/BackendClient.h"

class LeaderboardManager : public engine::Component {
  public:
    static inline engine::Ref<LeaderboardManager> instance;
    PEBBLE_CLASS_SLOT(instance);

    engine::Ref<engine::Text> WinnerTxt;
    engine::Ref<engine::Text> URankTxt, UNameTxt, UScoreTxt;
    // Index i in all three lists makes up one row.
    std::vector<engine::Ref<engine::Text>> RankTxt, NameTxt, ScoreTxt;

    void OnCreate() override;

    void GetTopPlayers();
    void GetPlayerLeaderboardData();
    void OnLeaderboardReceived(const platform::LeaderboardResult& reply);
    void OnError(const platform::BackendError& error);
    void OnLeaderboardDataReceived(const platform::LeaderboardResult& reply);
    void OnErrorad(const platform::BackendError& error);
};
