#pragma once
// The ads facade: the rate prompt's settings, the mini panel of the level-complete page, the
// store page, and the hand-off from the first scene. A single instance that survives scene loads.

#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"

class AdManager : public engine::Component {
  public:
    static inline engine::Ref<AdManager> _instance;
    static AdManager* Instance() { return _instance.get(); }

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
    // Shows the mini panel with one of its three buttons; called when the level-complete page opens.
    void Callminiad();
};
