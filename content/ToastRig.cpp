/*
 * Builds the level's message strip and routes notices to it. A notice goes to the current Toast,
 * which is linked through its controller to the ToastUI on the strip, and ToastAutoHide then
 * switches the strip off again. The strip starts hidden.
 */
#include "content/ToastRig.h"

#include "content/UiBuilder.h"
#include "engine/SceneObject.h"
#include "rewards/Toast.h"
#include "rewards/ToastUI.h"
#include "rewards/ToastUIController.h"
#include "screens/Notice.h"

namespace content {

void MakeToastRig(engine::World& world) {
    engine::SceneObject* messages = world.CreateObject("Toast");
    auto* controller = messages->AddComponent<ToastUIController>();
    const engine::UiRect rect{0.3f, 0.885f, 0.4f, 0.08f};
    engine::SceneObject* strip =
        MakePanel(world, messages, "ToastStrip", rect, {0.1f, 0.1f, 0.12f, 0.88f}, false);
    auto* ui = strip->AddComponent<ToastUI>();
    ui->_infoMessage = MakeText(world, strip, "InfoMessage", "", rect, 26);
    auto* hide = strip->AddComponent<ToastAutoHide>();
    hide->text = ui->_infoMessage;
    controller->toastUI = ui;
    messages->AddComponent<Toast>()->ToastUIController = controller;
    // Captures nothing and looks up the Toast at each notice, so a notice that arrives while there
    // is none is dropped.
    Notice::Connect([](const std::string& text) {
        if (Toast* toast = Toast::Instance.get()) {
            toast->ShowAndroidToastMessage(text, 0);
        }
    });
}

}  // namespace content

void ToastAutoHide::OnEnable() {
    shownAt_ = world().time().unscaledTime;
    shown_ = text ? text->text : std::string();
}

// Changed text restarts the wait: with 2 seconds, text shown at 10.0 and replaced at 11.5 stays
// until 13.5. Setting identical text is not noticed here.
void ToastAutoHide::OnFrame() {
    const std::string now = text ? text->text : std::string();
    if (now != shown_) {
        shown_ = now;
        shownAt_ = world().time().unscaledTime;
    }
    if (world().time().unscaledTime - shownAt_ >= seconds) {
        object().SetActive(false);
    }
}
