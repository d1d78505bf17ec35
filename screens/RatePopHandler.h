#pragma once
// The rate prompt: five stars; four or five lead to the store's rating page, fewer to a thank-you.

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"

class RatePopHandler : public engine::Component {
  public:
    static inline engine::Ref<RatePopHandler> instance;

    engine::Ref<engine::Text> Desc;
    engine::Ref<engine::SceneObject> PopUp;
    engine::Ref<engine::SceneObject> RateBtn;
    engine::Ref<engine::SceneObject> ThankYouBtn;

    void OnCreate() override;
    void Open();
    void Close();
};
