#pragma once
// The loading canvas's text: cleared when shown; every scene load is logged with its mode.

#include <string>

#include "engine/Component.h"
#include "engine/World.h"

class LoadingAnim : public engine::Component {
  public:
    void OnEnable() override;
    void OnDisable() override;

  private:
    void OnSceneLoaded(const std::string& scene, engine::LoadSceneMode mode);
};
