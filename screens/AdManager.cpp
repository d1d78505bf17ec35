/*
 * Keeps one ads object across scenes and drives its popups from two UiHandler events. A completed
 * level opens the mini panel with the button chosen by adnum, and Hideminiad moves that number on
 * for the next time; the rating event opens the rate popup on its set level.
 */
#include "screens/AdManager.h"

#include "core/UiHandler.h"
#include "engine/Log.h"
#include "engine/World.h"
#include "platform/Device.h"
#include "platform/Settings.h"
#include "screens/RatePopHandler.h"

namespace {

void Show(engine::Ref<engine::SceneObject>& o, bool visible) {
    o.With([&](engine::SceneObject& s) { s.SetActive(visible); });
}

}  // namespace

AdManager* AdManager::Instance(engine::World& world) {
    if (!_instance) {
        _instance = world.FindObjectOfType<AdManager>(true);
    }
    return _instance.get();
}

void AdManager::OnCreate() {
    // Instance(world) may already have chosen this very object before its OnCreate ran, so a set
    // _instance alone does not mark a duplicate.
    if (_instance && _instance.get() != this) {
        world().Destroy(&object());
        return;
    }
    _instance = this;
    world().DontDestroyOnLoad(&object());
    UiHandler::levelCompleteShown.Add(this, &AdManager::Callminiad);
    UiHandler::ratePromptDue.Add(this, &AdManager::OfferRating);
    if (Miniad) {
        Miniad->SetActive(false);
    }
}

void AdManager::Callnextscene() {
    world().LoadScene(1);
    if (Loadingpopup) {
        Loadingpopup->SetActive(false);
    }
}

std::string AdManager::StorePageAddress() const {
    return world().services().Get<platform::Settings>().storeAddress +
           "/store/apps/details?id=" + PackageName;
}

void AdManager::RateUS() {
    platform::OpenUrl(StorePageAddress());
}

void AdManager::OfferRating(int level, bool rated) {
    if (level != Ratelvlnum || rated) {
        return;
    }
    Show(Ratepopup, true);
    if (RatePopHandler::instance) {
        RatePopHandler::instance->Open();
    }
}

void AdManager::Callminiad() {
    // The switch is a text: any value other than "1" keeps the panel hidden.
    if (miniadnum != "1") {
        if (Miniad) {
            Miniad->SetActive(false);
        }
        return;
    }
    Show(Miniad, true);
    // With adnum 2, the second button is shown and the others hidden; outside 1 to 3 the buttons
    // stay as they are.
    if (adnum >= 1 && adnum <= 3) {
        for (auto [button, number] :
             {std::pair{&MiniadButton1, 1}, {&MiniadButton2, 2}, {&MiniadButton3, 3}}) {
            if (*button) {
                (*button)->SetActive(adnum == number);
            }
        }
    }
}

void AdManager::Hideminiad() {
    // Cycles 1, 2, 3 and back to 1.
    adnum = adnum + 1 == 4 ? 1 : adnum + 1;
    if (Miniad) {
        Miniad->SetActive(false);
    }
}
