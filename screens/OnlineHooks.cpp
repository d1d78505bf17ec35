/*
 * Guards each hook before calling it: an empty std::function would throw, so an uninstalled one is
 * logged with its arguments and the call ends there.
 */
#include "screens/OnlineHooks.h"

#include "engine/Log.h"

void OnlineHooks::UpdateBalance(const std::string& symbol, int score, const std::string& type) const {
    if (!updateBalance) {
        engine::Log::Info("UpdateBalance(" + symbol + ", " + std::to_string(score) + ", " + type +
                          "): the game is offline");
        return;
    }
    updateBalance(symbol, score, type);
}

void OnlineHooks::CheckHighScore(int score) const {
    if (!checkHighScore) {
        engine::Log::Info("CheckHighScore(" + std::to_string(score) + "): the game is offline");
        return;
    }
    checkHighScore(score);
}
