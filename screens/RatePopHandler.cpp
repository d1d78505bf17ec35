/*
 * Runs the rating prompt from opening to the stored answer. Open resets the stars and both buttons
 * before sliding the panel in, StarClick fills stars and picks which button appears, and that
 * button's handler stores "IsRated", raises RateSuccessCallBack and closes. Both handlers store
 * the same flag, so the stored value doesn't tell a store visit from a thank-you.
 */
#include "screens/RatePopHandler.h"

#include "engine/Tween.h"
#include "engine/World.h"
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
    // The prompt hides itself on creation and stays hidden until Open activates it.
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
    // Both buttons go first, so changing from five stars to two can't leave RateBtn beside
    // ThankYouBtn.
    Show(RateBtn, false);
    Show(ThankYouBtn, false);
    // Stars above a later, lower tap stay filled.
    for (int i = 0; i < StarCount && i < static_cast<int>(FillStars.size()); ++i) {
        Show(FillStars[static_cast<std::size_t>(i)], true);
    }
    Show(StarCount > 3 ? RateBtn : ThankYouBtn, true);
}

std::string RatePopHandler::RatingAddress(const engine::World& world) {
    return "market://details?id=" + world.services().Get<platform::Settings>().packageName;
}

void RatePopHandler::RateClick() {
    world().services().Get<platform::Prefs>().SetString("IsRated", "true");
    platform::OpenUrl(RatingAddress(world()));
    if (RateSuccessCallBack.HasSubscribers()) {
        RateSuccessCallBack.Invoke();
    }
    Close();
}

void RatePopHandler::ThankYouClick() {
    world().services().Get<platform::Prefs>().SetString("IsRated", "true");
    if (RateSuccessCallBack.HasSubscribers()) {
        RateSuccessCallBack.Invoke();
    }
    Close();
}

void RatePopHandler::Close() {
    object().SetActive(false);
}
