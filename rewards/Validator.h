#pragma once
// A check of a withdrawal amount before it is sent; no concrete check ships with the game.

#include <string>

#include "engine/Component.h"

class Validator : public engine::Component {
  public:
    virtual bool Validate(const std::string& symbol, float amount) = 0;
};
