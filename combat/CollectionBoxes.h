#pragma once
// A pickup box of the layout. It counts toward the win, may hold a soldier (then it cannot be
// gathered until the soldier dies) and is drawn toward the squad leader when close.

#include "engine/SceneObject.h"

class CollectionBoxes : public engine::Component {
  public:
    float pullingForce = 5;
    float boxPullRange = 5;
    engine::Ref<engine::SceneObject> player;
    bool enemyKilled = true;
    bool isbox = false;
    bool isAttached = false;

    void OnCreate() override;
    void OnFirstFrame() override;
    void OnFrame() override;

  private:
    void Pull(engine::SceneObject& leader);
};
