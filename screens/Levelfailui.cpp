/*
 * Forwards the page's buttons: two ask HomeScreen for a rewarded ad, whose reward is paid later by
 * its event, and two call UiHandler directly if one exists.
 */
#include "screens/Levelfailui.h"

#include "core/UiHandler.h"
#include "engine/Log.h"
#include "screens/HomeScreen.h"

void Levelfailui::call_skiplvl() {
    HomeScreen::RequestRewarded(HomeScreen::kRewardSkipLevel);
    engine::Log::Info("call_skiplvl");
}

void Levelfailui::call_videoreward() {
    HomeScreen::RequestRewarded(HomeScreen::kRewardCoins);
}

void Levelfailui::call_retry() {
    if (UiHandler* ui = UiHandler::_instance.get()) {
        ui->Retry();
    }
    engine::Log::Info("call_retry");
}

void Levelfailui::call_nextlevel() {
    if (UiHandler* ui = UiHandler::_instance.get()) {
        ui->Next();
    }
    engine::Log::Info("call_nextlevel");
}
