#pragma once
// How the level pages reach the online economy without depending on it: the online controller
// installs these when it is created. Until then (or with no controller) a call is logged and dropped.

#include <functional>
#include <string>

struct OnlineHooks {
    // Credits `score` of `symbol` ("PMO", "BTC") on the backend for the reason `type`.
    std::function<void(const std::string& symbol, int score, const std::string& type)> updateBalance;
    // Posts the player's progress (the number of the level just won) to the high-score path.
    std::function<void(int score)> checkHighScore;

    // Whether a won level waits for the server to verify it (played offline, or not sent yet).
    std::function<bool()> winWaiting;

    void UpdateBalance(const std::string& symbol, int score, const std::string& type) const;
    void CheckHighScore(int score) const;
    bool WinWaiting() const { return winWaiting && winWaiting(); }
};
