#pragma once
// Builds the record of the linked payout account; the game keeps no database of its own, so
// nothing is sent.

#include <string>

#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Ref.h"

struct User {
    std::string GamerTag;
    std::string Email;
};

class FireBaseDatabaseController : public engine::Component {
  public:
    static inline engine::Ref<FireBaseDatabaseController> instance;
    PEBBLE_CLASS_SLOT(instance);
    User lastUser;

    void OnFirstFrame() override;
    void PostToDatabase();
};
