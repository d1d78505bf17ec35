#pragma once
// A coin display: shows "+<balance>" and refreshes when the coin store announces a change.

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Widgets.h"

class CoinsStatus : public engine::Component {
  public:
    engine::Ref<engine::Text> txt;

    void OnEnable() override;
    void updateCoins();
    // Removes the subscription; bound to a control or scene event where a scene wants it.
    void Disable();

  private:
    void Show();
};
