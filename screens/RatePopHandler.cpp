#include "screens/RatePopHandler.h"

#include "engine/Tween.h"
#include "platform/Device.h"
#include "platform/Prefs.h"
#include "platform/Settings.h"
#include "screens/AdManager.h"

namespace {

void Show(engine::Ref<engine::SceneObject>& o, bool visible) {
    o.With([&](engine::SceneObject& s) { s.SetActive(visible); });
}

}  // namespace

void RatePopHandler::OnCreate() {
    instance = this;
    object().SetActive(false);
}

void RatePopHandler::Open() {
    object().SetActive(true);
    for (auto& star : FillStars) {
        Show(star, false);
    }
    Show(RateBtn, false);
    Show(ThankYouBtn, false);
    if (AdManager* ads = AdManager::Instance(world())) {
        Desc.With([&](engine::Text& t) { t.SetText(ads->Ratetext); });
    }
    if (engine::SceneObject* popUp = PopUp.get()) {
        popUp->transform().SetLocalPosition({0, 0, 0});
        engine::Tweens::Of(world())
            .MoveLocal(*popUp, {0, 0, 0}, 0.4f)
            .From(engine::Vec3{0, 1000, 0})
            .SetEase(engine::Ease::Spring);
    }
}

void RatePopHandler::StarClick(int StarCount) {
    Show(RateBtn, false);
    Show(ThankYouBtn, false);
    // Stars above a later, lower tap stay filled.
    for (int i = 0; i < StarCount && i < static_cast<int>(FillStars.size()); ++i) {
        Show(FillStars[static_cast<std::size_t>(i)], true);
    }
    Show(StarCount > 3 ? RateBtn : ThankYouBtn, true);
}

std::string RatePopHandler::RatingAddress() {
    return "market://details?id=" + platform::Settings::Current().packageName;
}

void RatePopHandler::RateClick() {
    platform::Prefs::Current().SetString("IsRated", "true");
    platform::OpenUrl(RatingAddress());
    if (RateSuccessCallBack.HasSubscribers()) {
        RateSuccessCallBack.Invoke();
    }
    Close();
}

void RatePopHandler::ThankYouClick() {
    platform::Prefs::Current().SetString("IsRated", "true");
    if (RateSuccessCallBack.HasSubscribers()) {
        RateSuccessCallBack.Invoke();
    }
    Close();
}

void RatePopHandler::Close() {
    object().SetActive(false);
}
