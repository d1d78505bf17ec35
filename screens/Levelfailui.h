#pragma once
// The level-fail page: rewarded skip, rewarded 1000 coins, retry and next level.

#include "engine/Component.h"

class Levelfailui : public engine::Component {
  public:
    void call_skiplvl();
    void call_videoreward();
    void call_retry();
    void call_nextlevel();
};
