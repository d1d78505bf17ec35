#include "core/UiHandler.h"

#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Prefs.h"

UiHandler::UiHandler() {
    RegisterInvokable("LCforWait", &UiHandler::LCforWait);
    RegisterInvokable("LFforWait", &UiHandler::LFforWait);
    RegisterInvokable("callratepopup", &UiHandler::callratepopup);
    RegisterInvokable("callskipedlevel", &UiHandler::callskipedlevel);
}

void UiHandler::OnCreate() {
    const int level = world().services().Get<platform::Prefs>().GetInt("Levels") + 1;
    levelno.With([&](engine::Text& t) { t.SetText("LEVEL " + std::to_string(level)); });
}

void UiHandler::OnFirstFrame() {
    _instance = this;
    RewardCoins = 639;
    starsCollected = 3;
    Show(InagmeUI_Page, true);
    for (auto* page : {&Settings_Page, &Lcomplete_Page, &Lfail_Page, &Upgrade_Page, &Chest_Page,
                       &Upgradeunlock_Page, &LSkip_Page}) {
        Show(*page, false);
    }
    Show(touchCanavs, true);
}

void UiHandler::Show(engine::Ref<engine::SceneObject>& page, bool visible) {
    page.With([&](engine::SceneObject& o) { o.SetActive(visible); });
}

// The first result of a run stands: a loss after a win (a shot still in flight) or a second win
// (last box and last enemy together) would otherwise put a second page over the first.
void UiHandler::LevelComplete() {
    if (result_ != Result::None) {
        return;
    }
    result_ = Result::Won;
    Invoke("LCforWait", 0.8f);
}

void UiHandler::LevelFail() {
    if (result_ == Result::Won) {
        return;
    }
    // The squad's death reports twice (at once and 2 s later); the second call only repeats the page.
    result_ = Result::Lost;
    Invoke("LFforWait", 2.0f);
}

void UiHandler::LCforWait() {
    Show(InagmeUI_Page, false);
    Show(Lcomplete_Page, true);
    Show(touchCanavs, false);
    Invoke("callratepopup", 1.0f);
    levelCompleteShown.Invoke();
}

void UiHandler::LFforWait() {
    Show(InagmeUI_Page, false);
    Show(Lfail_Page, true);
    Show(touchCanavs, false);
}

void UiHandler::callratepopup() {
    platform::Prefs& prefs = world().services().Get<platform::Prefs>();
    const int level = prefs.GetInt("Levels") + 1;
    const std::string rated = prefs.GetString("IsRated", "false");
    engine::Log::Error(std::to_string(level) + "Level Number" + rated);
    ratePromptDue.Invoke(level, rated != "false");
}

// A reload asked for already ends this run: a second tap (or the skip timer) before the scene goes
// would otherwise count the level twice.
bool UiHandler::Leave() {
    if (leaving_) {
        return false;
    }
    leaving_ = true;
    return true;
}

void UiHandler::Next() {
    if (!Leave()) {
        return;
    }
    platform::Prefs& prefs = world().services().Get<platform::Prefs>();
    prefs.SetInt("Levels", prefs.GetInt("Levels") + 1);
    world().LoadScene(world().activeSceneIndex());
}

void UiHandler::Retry() {
    world().LoadScene(world().activeSceneIndex());
}

void UiHandler::Skiplevel() {
    if (_instance) {
        Show(_instance->LSkip_Page, true);
    }
    Invoke("callskipedlevel", 2.0f);
}

void UiHandler::callskipedlevel() {
    Next();
}
