#include "screens/AdManager.h"

#include "engine/World.h"

void AdManager::OnCreate() {
    if (_instance && _instance.get() != this) {
        world().Destroy(&object());
        return;
    }
    _instance = this;
    world().DontDestroyOnLoad(&object());
}

void AdManager::Callminiad() {
    auto show = [](engine::Ref<engine::SceneObject>& o, bool visible) {
        if (o) {
            o->SetActive(visible);
        }
    };
    if (miniadnum != "1") {
        show(Miniad, false);
        return;
    }
    show(Miniad, true);
    if (adnum >= 1 && adnum <= 3) {
        show(MiniadButton1, adnum == 1);
        show(MiniadButton2, adnum == 2);
        show(MiniadButton3, adnum == 3);
    }
}
