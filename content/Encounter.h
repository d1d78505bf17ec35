#pragma once
// Level content on each soldier: once the squad leader is within the soldier's range the squad
// stands and fights (steering off, the leader's body kinematic). The soldier's death lets it go.

#include "engine/SceneObject.h"

class Encounter : public engine::Component {
  public:
    void OnPhysicsStep() override;
};
