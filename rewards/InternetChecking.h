#pragma once
// Probes a web page every few seconds and shows the "no connection" panel while it cannot be
// reached (or answers with an HTTP error).

#include <string>

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Routine.h"
#include "engine/SceneObject.h"

class InternetChecking : public engine::Component {
  public:
    engine::Ref<engine::SceneObject> InternetConnectionPanel;
    float checkInterval = 5;
    std::string probeAddress;

    InternetChecking();
    void OnFirstFrame() override;

    bool IsConnected() const { return IsConnected_; }
    void SetIsConnected(bool value) { IsConnected_ = value; }

  private:
    engine::Routine Probe();
    bool IsConnected_ = false;
};
