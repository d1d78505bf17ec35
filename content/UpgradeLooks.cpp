/*
 * Keeps the table of leader looks, decides which one may be worn and puts it on the leader's
 * model. One index ties it together: the position in the table, the ownership flag and the stored
 * selection all use it. SelectLook stores an index and asks the live LeaderLook to apply it, which
 * reads it back through DressedLook, where range and ownership are checked again. DressLeader has
 * to run after the leader was created.
 */
#include "content/UpgradeLooks.h"

#include "core/GameEnums.h"
#include "engine/Effects.h"
#include "engine/SceneObject.h"
#include "engine/World.h"
#include "platform/Prefs.h"
#include "screens/UpgradeHandler.h"

namespace content {

// Stored selections and ownership flags refer to positions here, so reordering the entries would
// change what players own and wear.
const std::vector<UpgradeLook>& UpgradeLooks() {
    static const std::vector<UpgradeLook> looks = {
        {"ROOKIE", {0.15f, 0.35f, 0.95f, 1}, ""},     {"MOHAWK", {0.1f, 0.65f, 0.7f, 1}, "crest"},
        {"SCOUT", {0.25f, 0.55f, 0.25f, 1}, "visor"}, {"GUARDIAN", {0.55f, 0.6f, 0.68f, 1}, "shoulders"},
        {"RADIO", {0.9f, 0.5f, 0.12f, 1}, "antenna"}, {"COMMANDER", {0.75f, 0.12f, 0.15f, 1}, "cape"},
        {"VIKING", {0.5f, 0.3f, 0.7f, 1}, "horns"},   {"ANGEL", {0.92f, 0.92f, 0.95f, 1}, "halo"},
        {"KING", {0.95f, 0.72f, 0.15f, 1}, "crown"},
    };
    return looks;
}

// Index 1 gives "leader+crest"; 0, a negative index, one past the end or a look without detail
// gives "leader".
std::string LeaderModel(int index) {
    const auto& looks = UpgradeLooks();
    if (index <= 0 || static_cast<std::size_t>(index) >= looks.size() ||
        looks[static_cast<std::size_t>(index)].detail.empty()) {
        return "leader";
    }
    return "leader+" + looks[static_cast<std::size_t>(index)].detail;
}

namespace {

// Reads the stored flags at each call, whereas UpgradeCardLock looks at UpgradeHandler::unlocked.
bool Owned(const engine::World& world, int index) {
    const std::vector<bool> flags =
        platform::GetBoolArray(world.services().Get<platform::Prefs>(), GameEnums::charactersBought,
                               UpgradeHandler::totalUpgrades, false);
    return UpgradeHandler::IsOwned(flags, index);
}

}  // namespace

int DressedLook(const engine::World& world) {
    const int index = world.services().Get<platform::Prefs>().GetInt(kSelectedLookKey, 0);
    if (index <= 0 || static_cast<std::size_t>(index) >= UpgradeLooks().size() || !Owned(world, index)) {
        return 0;
    }
    return index;
}

void SelectLook(const engine::World& world, int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= UpgradeLooks().size() ||
        (index > 0 && !Owned(world, index))) {
        return;
    }
    // Must come before Apply, which takes the index from the settings and not from this call.
    world.services().Get<platform::Prefs>().SetInt(kSelectedLookKey, index);
    if (LeaderLook* look = LeaderLook::Instance.get()) {
        look->Apply();
    }
}

}  // namespace content

void content::DressLeader(engine::World& world) {
    engine::SceneObject* leader = world.Find("Player");
    if (!leader) {
        return;
    }
    for (engine::SceneObject* child : leader->children()) {
        if (child->name() == "Model") {
            child->AddComponent<LeaderLook>();
            return;
        }
    }
}

void LeaderLook::OnCreate() {
    Instance = this;
    Apply();
}

void LeaderLook::Apply() {
    const int index = content::DressedLook(world());
    if (auto* renderer = GetComponent<engine::Renderer>()) {
        renderer->model = content::LeaderModel(index);
        // Needs no range check, as DressedLook returns 0 for an index outside the table.
        renderer->material.color = content::UpgradeLooks()[static_cast<std::size_t>(index)].colour;
    }
}

void UpgradeCardLock::OnFrame() {
    if (engine::SceneObject* lock = lockIcon.get()) {
        const bool owned = UpgradeHandler::IsOwned(UpgradeHandler::unlocked, index);
        // The lock should show exactly when the upgrade is not owned, so equal values mean it is
        // out of date; SetActive is then called only on a change, not in every frame.
        if (lock->activeSelf() == owned) {
            lock->SetActive(!owned);
        }
    }
}
