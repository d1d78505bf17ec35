#pragma once
// The in-game page: level label, first-level help panel, and the settings, restart, skip,
// upgrade and popup-close buttons.

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"

class ingameui : public engine::Component {
  public:
    engine::Ref<engine::Text> Levelnum;
    engine::Ref<engine::SceneObject> popUp;
    engine::Ref<engine::SceneObject> helpPanel;

    void OnFirstFrame() override;

    void call_settings();
    void call_reset();
    void call_skiplvl();
    void call_upgrade();
    void CloseButton();
};
