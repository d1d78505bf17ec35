#pragma once
// The rate prompt: five stars; four or five lead to the store's rating page, fewer to a thank-you.

#include <vector>

#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Event.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"

class RatePopHandler : public engine::Component {
  public:
    static inline engine::Ref<RatePopHandler> instance;
    PEBBLE_CLASS_SLOT(instance);
    // Raised after the player has rated or thanked.
    static inline engine::Event<> RateSuccessCallBack;
    PEBBLE_CLASS_SLOT(RateSuccessCallBack);

    engine::Ref<engine::SceneObject> PopUp;
    // The filled stars, first to fifth.
    std::vector<engine::Ref<engine::SceneObject>> FillStars;
    engine::Ref<engine::SceneObject> RateBtn;
    engine::Ref<engine::SceneObject> ThankYouBtn;
    engine::Ref<engine::Text> Desc;

    void OnCreate() override;
    void Open();
    void StarClick(int StarCount);
    void RateClick();
    void ThankYouClick();
    void Close();
    // The store page RateClick opens.
    static std::string RatingAddress(const engine::World& world);
};
