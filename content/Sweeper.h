#pragma once
// Level content: a moving hazard, a low blade that slides across the course between two x positions
// and back. The squad leader it touches loses `hits` enemy hits of health at once, then the blade
// spares it for `hitPause` seconds so that one pass costs one blow.

#include "engine/Math.h"
#include "engine/SceneObject.h"

class Sweeper : public engine::Component {
  public:
    float fromX = -10, toX = 10;  // the ends of its run, in level coordinates
    float speed = 6;              // units per second
    float halfWidth = 1.5f, halfDepth = 0.5f;
    int hits = 4;
    float hitPause = 1;

    void OnPhysicsStep() override;
    // Where it is heading now, in units per second along x.
    float Velocity() const { return speed * static_cast<float>(direction_); }

  private:
    int direction_ = 1;
    float spared_ = 0;
};
