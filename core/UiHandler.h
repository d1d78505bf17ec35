#pragma once
// The screen switcher of the level scene: the in-game page at the start, the complete or fail page
// shortly after a result, and next / retry / skip by reloading the scene.

#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"

class UiHandler : public engine::Component {
  public:
    static inline engine::Ref<UiHandler> _instance;
    PEBBLE_CLASS_SLOT(_instance);
    // The level-complete page has opened. Subscriptions belong to their components; the reset
    // between tests clears them too, so no test sees another's.
    static inline engine::Event<> levelCompleteShown;
    PEBBLE_CLASS_SLOT(levelCompleteShown);
    // A second after the complete page: the level number shown and whether the player has rated.
    static inline engine::Event<int, bool> ratePromptDue;
    PEBBLE_CLASS_SLOT(ratePromptDue);

    engine::Ref<engine::SceneObject> Settings_Page;
    engine::Ref<engine::SceneObject> Lcomplete_Page;
    engine::Ref<engine::SceneObject> Lfail_Page;
    engine::Ref<engine::SceneObject> InagmeUI_Page;
    engine::Ref<engine::SceneObject> Upgrade_Page;
    engine::Ref<engine::SceneObject> Chest_Page;
    engine::Ref<engine::SceneObject> Upgradeunlock_Page;
    engine::Ref<engine::SceneObject> LSkip_Page;
    engine::Ref<engine::SceneObject> touchCanavs;
    int RewardCoins = 0;
    int starsCollected = 0;
    engine::Ref<engine::Text> levelno;

    UiHandler();
    void OnCreate() override;
    void OnFirstFrame() override;

    void LevelComplete();
    void LevelFail();
    void Next();
    void Retry();
    void Skiplevel();

    // The first result reported in this run, if any: a later one changes nothing.
    enum class Result { None, Won, Lost };
    Result result() const { return result_; }

  private:
    void LCforWait();
    void LFforWait();
    void callratepopup();
    void callskipedlevel();
    static void Show(engine::Ref<engine::SceneObject>& page, bool visible);
    bool Leave();

    Result result_ = Result::None;
    bool leaving_ = false;
};
