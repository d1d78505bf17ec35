/*
 * Listens for scene loads only while enabled. OnDisable removes the handler that OnEnable added,
 * so hiding and showing the object again does not log a load twice.
 */
#include "screens/LoadingAnim.h"

#include "engine/Log.h"
#include "engine/SceneObject.h"
#include "engine/Widgets.h"

void LoadingAnim::OnEnable() {
    if (auto* text = GetComponent<engine::Text>()) {
        text->SetText("");
    }
    world().sceneLoaded.Add(this, &LoadingAnim::OnSceneLoaded);
}

void LoadingAnim::OnDisable() {
    world().sceneLoaded.Remove(this, &LoadingAnim::OnSceneLoaded);
}

void LoadingAnim::OnSceneLoaded(const std::string& scene, engine::LoadSceneMode mode) {
    engine::Log::Info(std::string(mode == engine::LoadSceneMode::Single ? "Single" : "Additive") + " (" +
                      scene + ")");
}
