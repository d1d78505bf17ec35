#pragma once
// What a list says while it is empty: the object shows exactly while the watched text (the list's
// first row) is empty, so an empty board explains itself and a filled one shows only its rows.

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Widgets.h"

class EmptyState : public engine::Component {
  public:
    engine::Ref<engine::Text> watched;
    void OnAfterFrame() override;
};
