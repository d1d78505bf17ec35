#pragma once
// The ads facade: the rate prompt's settings, the mini panel of the level-complete page, the
// store page, and the hand-off from the first scene. A single instance that survives scene loads.

#include <string>

#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/World.h"

class AdManager : public engine::Component {
  public:
    static inline engine::Ref<AdManager> _instance;
    PEBBLE_CLASS_SLOT(_instance);
    // The single instance, or null before one exists.
    static AdManager* Instance() { return _instance.get(); }
    // The single instance; while there is none yet, the first AdManager found in `world` becomes it.
    static AdManager* Instance(engine::World& world);

    std::string PackageName;
    engine::Ref<engine::SceneObject> Loadingpopup;
    engine::Ref<engine::SceneObject> Ratepopup;
    int32_t Ratelvlnum = 0;
    std::string Ratetext;
    engine::Ref<engine::SceneObject> Miniad;
    engine::Ref<engine::SceneObject> MiniadButton1, MiniadButton2, MiniadButton3;
    std::string miniadnum;
    int32_t adnum = 1;

    void OnCreate() override;

    // Loads scene 1 and hides the loading popup.
    void Callnextscene();
    // Opens the app's page on the store's web site.
    void RateUS();
    // Shows the mini panel with one of its three buttons; called when the level-complete page opens.
    void Callminiad();
    // Opens the rate prompt on its level until the player has rated.
    void OfferRating(int level, bool rated);
    // Hides the mini panel and moves on to its next button.
    void Hideminiad();
    // The address RateUS opens.
    std::string StorePageAddress() const;
};
