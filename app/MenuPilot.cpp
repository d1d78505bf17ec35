/*
 * Takes the main menu one step at a time, called before each frame, until Play may be pressed.
 * BeforeFrame reads the menu's live objects, acts on them and moves on through Enter, which also
 * restarts the clock that Waited measures against. The usual path runs from sign-in through the
 * profile and, for a player without a name, the name dialog to the closing of panels. A missing
 * controller or a failed sign-in leads straight to Done. The waits are in real time, not game
 * time.
 */
#include "app/MenuPilot.h"

#include <thread>

#include "engine/Log.h"
#include "engine/Widgets.h"
#include "engine/World.h"
#include "online/PlayfabGameController.h"
#include "platform/BackendClient.h"
#include "platform/DeviceId.h"
#include "platform/Prefs.h"

namespace app {

namespace {

constexpr auto kSignInPatience = std::chrono::seconds(12);
constexpr auto kAnswerPatience = std::chrono::seconds(10);
// Counts the first name too: after refusals one to four another name is typed, and the fifth
// closes the dialog.
constexpr int kNameTries = 5;

// A null reference counts as hidden, and so does an object whose parent is inactive.
bool Shown(const engine::Ref<engine::SceneObject>& o) {
    return o && o->activeInHierarchy();
}

// Goes through the button's own Click; false when the object or its button is missing, or when
// Click refuses.
bool Press(engine::World& world, const std::string& name) {
    engine::SceneObject* o = world.Find(name);
    auto* button = o ? o->GetComponent<engine::Button>() : nullptr;
    return button && button->Click();
}

// Waiting on the network: headless frames would otherwise spin through game time.
void Breathe() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

void MenuPilot::Enter(Step step) {
    step_ = step;
    since_ = Clock::now();
}

// Needs a live controller, which BeforeFrame makes sure of before it reaches the steps that call
// this.
void MenuPilot::TypeName() {
    PlayfabGameController* c = PlayfabGameController::Instance.get();
    ++nameTries_;
    // A new id for each try, so a refused name is not simply typed again.
    const std::string name = "Pilot-" + platform::NewDeviceId().substr(0, 8);
    c->UserNameField.With([&](engine::InputField& f) { f.SetText(name); });
    lastNotice_ = c->UserNoticeText ? c->UserNoticeText->text : std::string();
    // Emptied before the press: the refusal of the previous name would otherwise be read on the
    // next frame as the answer to this one.
    c->UserNoticeText.With([](engine::Text& t) { t.SetText(""); });
    Press(world_, "SetNameButton");
    engine::Log::Info("pilot: typed the name " + name);
}

bool MenuPilot::BeforeFrame() {
    PlayfabGameController* c = PlayfabGameController::Instance.get();
    if (!c && step_ != Step::Done) {
        // The controller is made with the menu; without one the game is offline.
        if (step_ == Step::Start) {
            Enter(Step::SignIn);
            return false;
        }
        // The second counts from entering the current step, which leaves the menu some time to
        // make its controller.
        if (!Waited(std::chrono::seconds(1))) {
            return false;
        }
        Enter(Step::Done);
    }
    switch (step_) {
        case Step::Start:
            Enter(Step::SignIn);
            return false;
        case Step::SignIn:
            if (c->signedIn()) {
                Enter(Step::Profile);
            } else if (!world_.services().Find<platform::BackendClient>() || c->IsInvoking("Login") ||
                       Waited(kSignInPatience)) {
                // No backend, or the first attempt failed (a retry is scheduled): play offline.
                engine::Log::Warning("pilot: no sign-in; playing offline");
                Enter(Step::Done);
            } else {
                Breathe();
            }
            return false;
        case Step::Profile:
            // The open name dialog is tested before the stored name, so a dialog on screen is
            // dealt with even when a DisplayName is kept.
            if (Shown(c->UserNamePanel)) {
                Enter(Step::Name);
                TypeName();
            } else if (!world_.services().Get<platform::Prefs>().GetString("DisplayName").empty() ||
                       Waited(kAnswerPatience)) {
                Enter(Step::Panels);
            } else {
                Breathe();
            }
            return false;
        case Step::Name:
            // The dialog's closing is the sign that the name was taken.
            if (!Shown(c->UserNamePanel)) {
                Enter(Step::Panels);
            } else if (c->UserNoticeText && c->UserNoticeText->text == "*Name is already exist.") {
                if (nameTries_ >= kNameTries) {
                    engine::Log::Warning("pilot: no free name found; the dialog is closed");
                    c->UserNamePanel->SetActive(false);
                    Enter(Step::Panels);
                } else {
                    // The step is not entered again, so its ten seconds run from the first name
                    // over all the tries.
                    TypeName();
                }
            } else if (Waited(kAnswerPatience)) {
                c->UserNamePanel.With([](engine::SceneObject& p) { p.SetActive(false); });
                Enter(Step::Panels);
            } else {
                Breathe();
            }
            return false;
        case Step::Panels:
            // The referral panel opens with the name's answer; the earn-sats panel at the menu's start.
            if (Shown(c->ReferralPanel)) {
                Press(world_, "ReferralDialogClose");
            }
            if (Shown(c->EarnSatPanel)) {
                Press(world_, "EarnSatClose");
            }
            // Tested after the presses: panels that close at once finish the step in this frame,
            // and others are pressed again on the next.
            if (!Shown(c->ReferralPanel) && !Shown(c->EarnSatPanel)) {
                Enter(Step::Done);
            }
            return false;
        case Step::Done:
            return true;
    }
    return true;
}

}  // namespace app
