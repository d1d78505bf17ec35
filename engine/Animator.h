#pragma once
// Animator state: named triggers and bools. The viewer may play clips from it; the game only sets it.

#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine {

class Animator : public Component {
  public:
    void SetTrigger(const std::string& name) {
        triggers.push_back(name);
        lastTrigger = name;
    }
    void ResetTrigger(const std::string& name) { std::erase(triggers, name); }
    void SetBool(const std::string& name, bool value) { bools[name] = value; }
    bool GetBool(const std::string& name) const {
        auto it = bools.find(name);
        return it != bools.end() && it->second;
    }

    // Every trigger set so far, in order (the viewer and tests read it).
    std::vector<std::string> triggers;
    std::string lastTrigger;
    std::map<std::string, bool> bools;
};

}  // namespace engine
