#pragma once
// Level content: a soldier's box that waits at the side of the course and, once the squad leader
// comes within `wake` of it, runs at the leader on the ground for at most `run` units. The squad
// fires at it as at any soldier in range and may walk on or back away while it comes; a flanker
// that reaches the leader strikes once (`hits` enemy hits of health) and is thrown back. Struck or
// at the end of its run, it stands where it is and holds the squad like any other soldier.

#include "engine/Math.h"
#include "engine/SceneObject.h"

class Flanker : public engine::Component {
  public:
    float wake = 28;   // distance to the leader at which it sets off
    float speed = 5;   // units per second
    float run = 20;    // how far it runs before it stands
    int hits = 4;      // enemy hits' worth of health its strike costs
    float laneX = 13;  // it keeps within this far of the course's middle (inside the side walls)

    void OnPhysicsStep() override;
    // How it moved over the last step, in units per second on the ground (x across, y along the
    // course): what a player sees of it.
    engine::Vec2 Velocity() const { return velocity_; }
    bool Running() const { return state_ == State::Running; }
    bool Struck() const { return state_ == State::Struck; }
    bool Standing() const { return state_ == State::Struck || state_ == State::Stands; }

  private:
    enum class State { Waiting, Running, Struck, Stands };
    void Strike();
    void Stand();

    State state_ = State::Waiting;
    engine::Vec2 velocity_;
    float ran_ = 0;
};
