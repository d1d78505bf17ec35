#pragma once
// A minimal sign-in with the device identifier and no follow-up call.

#include "engine/Component.h"

class PlayfabManager : public engine::Component {
  public:
    void OnFirstFrame() override;
    void GetUserInternalData() {}
};
