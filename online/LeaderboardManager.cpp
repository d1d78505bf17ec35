/*
 * Fills fixed text rows through two chained backend queries: the top ten of "PlayerScore", then
 * the player's own entry. GetTopPlayers starts the chain; its reply handler writes the rows and
 * sends the second request, whose reply fills the separate player texts. A failed first request is
 * only logged, so the second is not sent. Without a registered backend client neither request is
 * made.
 */
#include "online/LeaderboardManager.h"

#include "engine/Log.h"
#include "engine/World.h"

namespace {

void Set(const engine::Ref<engine::Text>& t, const std::string& text) {
    t.With([&](engine::Text& w) { w.SetText(text); });
}

// A row of an entry without a display name shows the player's backend identifier.
std::string NameOf(const platform::LeaderboardEntry& e) {
    return e.displayName ? *e.displayName : e.playerId;
}

}  // namespace

void LeaderboardManager::OnCreate() {
    instance = this;
}

void LeaderboardManager::GetTopPlayers() {
    if (auto* client = world().services().Find<platform::BackendClient>()) {
        client->GetLeaderboard(
            "PlayerScore", 0, 10, this,
            [this](const platform::LeaderboardResult& r) { OnLeaderboardReceived(r); },
            [this](const platform::BackendError& e) { OnError(e); });
    }
}

void LeaderboardManager::OnLeaderboardReceived(const platform::LeaderboardResult& reply) {
    for (std::size_t i = 0; i < reply.entries.size(); ++i) {
        // The three columns are separate lists, so the shortest one bounds the rows. Rows beyond
        // the end of the reply keep their former text.
        if (i >= RankTxt.size() || i >= NameTxt.size() || i >= ScoreTxt.size()) {
            break;  // the scene has fewer rows than the reply
        }
        const platform::LeaderboardEntry& e = reply.entries[i];
        // Positions count from zero: position 0 is shown as "1.".
        Set(RankTxt[i], std::to_string(e.position + 1) + ".");
        Set(NameTxt[i], NameOf(e));
        Set(ScoreTxt[i], std::to_string(e.value));
    }
    // The winner is read back from the first row, so this must follow the loop.
    if (!NameTxt.empty() && NameTxt[0]) {
        Set(WinnerTxt, NameTxt[0]->text);
    }
    GetPlayerLeaderboardData();
}

void LeaderboardManager::OnError(const platform::BackendError& error) {
    engine::Log::Warning("Failed to retrieve leaderboard: " + error.Report());
}

void LeaderboardManager::GetPlayerLeaderboardData() {
    if (auto* client = world().services().Find<platform::BackendClient>()) {
        client->GetLeaderboardAroundPlayer(
            "PlayerScore", 1, this,
            [this](const platform::LeaderboardResult& r) { OnLeaderboardDataReceived(r); },
            [this](const platform::BackendError& e) { OnErrorad(e); });
    }
}

void LeaderboardManager::OnLeaderboardDataReceived(const platform::LeaderboardResult& reply) {
    if (reply.entries.empty()) {
        engine::Log::Info("Player data not found in the leaderboard");
        return;
    }
    const platform::LeaderboardEntry& e = reply.entries.front();
    // A score of zero or less leaves the player's three texts as they were.
    if (e.value > 0) {
        Set(URankTxt, std::to_string(e.position + 1) + ".");
        Set(UNameTxt, NameOf(e));
        Set(UScoreTxt, std::to_string(e.value));
    }
}

void LeaderboardManager::OnErrorad(const platform::BackendError& error) {
    engine::Log::Warning("Failed to retrieve player leaderboard data: " + error.Report());
}
