#pragma once
// Holds the wallet screen's amount check; it has no behaviour of its own.

#include "engine/Component.h"
#include "engine/Ref.h"
#include "rewards/Validator.h"

class CryptoPlumoManager : public engine::Component {
  private:
    engine::Ref<Validator> validator;
};
