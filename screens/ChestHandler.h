#pragma once
// The chest page: three keys open chests for 100..490 coins each; after three chests all are locked
// and a rewarded video may bring a fresh key set, up to three times per scene life.

#include <deque>
#include <vector>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"
#include "engine/World.h"

class ChestHandler : public engine::Component {
  public:
    // Parent of the chests, in grid order. Each chest is a button with the children "coin icon",
    // "Chest icon", "Chest selection" (images) and "prizeTxt" (text).
    engine::Ref<engine::SceneObject> chestGrid;
    std::vector<engine::Ref<engine::SceneObject>> chests;
    engine::Ref<engine::SceneObject> toHide;
    engine::Ref<engine::SceneObject> watchVideoForKeys;
    engine::Ref<engine::SceneObject> backBtn;
    std::vector<engine::Ref<engine::Image>> keys;
    engine::Ref<engine::Text> rewardTxt;
    // Played on an opened chest; builds an object with a particle system.
    engine::Template effect;
    engine::Ref<engine::SceneObject> coinRef;
    engine::Ref<engine::SceneObject> destinatioPoint;
    int32_t chestsOpen = 0;
    int32_t randChest = 0;
    int32_t views = 0;

    void OnEnable() override;
    void OnDisable() override;

    void OpenChest(engine::SceneObject& chest);
    void OpenRandomChest();
    void WatchVideoToGetKeys();
    void addkeys();
    void ShowLC();
    void InitChests();

  private:
    engine::Routine openChest();
    void Lock(engine::SceneObject& chest);
    engine::SceneObject* ChestAt(int index) const;
    void PayOldestPrize();

    // Prizes drawn but not paid yet, oldest first.
    std::deque<int> unpaid_;
};
