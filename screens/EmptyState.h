#pragma once
// What a list says while it is empty: the object's children show exactly while the watched text (the
// list's first row) is empty, so an empty board explains itself and a filled one shows only its rows;
// with `whileEmpty` false they show only once it is filled (what belongs to the rows).

#include "engine/Component.h"
#include "engine/Ref.h"
#include "engine/Widgets.h"

class EmptyState : public engine::Component {
  public:
    engine::Ref<engine::Text> watched;
    bool whileEmpty = true;
    void OnAfterFrame() override;
};
