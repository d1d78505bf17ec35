#pragma once
// What each upgrade looks like: a name, a colour for the squad's leader and a detail on its model.
// The upgrade page shows them on its cards and previews; the look the player selected, if owned,
// dresses the leader in the level. Looks only: the squad fights the same in every one.

#include <string>
#include <vector>

#include "engine/ClassSlot.h"
#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/World.h"

namespace content {

struct UpgradeLook {
    std::string name;
    engine::Color colour;
    std::string detail;  // empty: the plain leader
};

const std::vector<UpgradeLook>& UpgradeLooks();
// The viewer's model of the leader in look `index` ("leader" or "leader+detail").
std::string LeaderModel(int index);
// Stored setting: the index of the look chosen with the upgrade page's select button.
inline constexpr const char* kSelectedLookKey = "selectedLook";
// The selected look if it is owned, else the first (always owned).
int DressedLook(const engine::World& world);
// Stores the upgrade page's selection as the leader's look when it is owned.
void SelectLook(const engine::World& world, int index);
// Puts a LeaderLook on the model of the level's leader (the object "Player"), if there is one.
void DressLeader(engine::World& world);

}  // namespace content

// On the leader's model: wears the dressed look, from the level's start and after each selection.
class LeaderLook : public engine::Component {
  public:
    static inline engine::Ref<LeaderLook> Instance;
    PEBBLE_CLASS_SLOT(Instance);
    void OnCreate() override;
    void Apply();
};

// On an upgrade card: shows its lock while the upgrade is not owned.
class UpgradeCardLock : public engine::Component {
  public:
    int index = 0;
    engine::Ref<engine::SceneObject> lockIcon;
    void OnFrame() override;
};
