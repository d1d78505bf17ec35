/*
 * Connects the settings toggles to the sound manager, the vibration setting and the stored
 * preferences. OnEnable sets each toggle from the current state; after that the animator's "isOn"
 * bool carries the choice, and the OnOff handlers read it, apply it and store it as 1 or 0. The
 * close and rate buttons pass on to the UI handler and the ad manager.
 */
#include "screens/Settingsui.h"

#include "core/UiHandler.h"
#include "engine/Log.h"
#include "engine/Widgets.h"
#include "engine/World.h"
#include "platform/Prefs.h"
#include "screens/AdManager.h"
#include "screens/SoundManager.h"
#include "screens/Vibration.h"

namespace {

constexpr const char* kIsOn = "isOn";

std::string Flag(bool value) {
    return value ? "True" : "False";
}

// "isOn" drives the toggle's look: the image on its object is lit while on.
void SetOn(engine::Animator& animator, bool on) {
    animator.SetBool(kIsOn, on);
    if (auto* image = animator.GetComponent<engine::Image>()) {
        image->color = on ? engine::Color{0.3f, 0.8f, 0.3f, 1} : engine::Color{0.45f, 0.45f, 0.45f, 1};
    }
}

}  // namespace

void Settingsui::OnEnable() {
    engine::Log::Info("isMutedSound " + Flag(SoundManager::ismutesound));
    engine::Log::Info("isMutedMusic " + Flag(SoundManager::ismutemusic));
    // The toggles show the flags in force, which may differ from the stored values (music stays
    // off after a level-complete page until switched on here).
    soundBtn.With([](engine::Animator& a) { SetOn(a, !SoundManager::ismutesound); });
    musicBtn.With([](engine::Animator& a) { SetOn(a, !SoundManager::ismutemusic); });
    // Vibration counts as on when nothing is stored; a stored value other than 1 counts as off.
    const bool vibrate = world().services().Get<platform::Prefs>().GetInt("_vibration", 1) == 1;
    vibrationBtn.With([&](engine::Animator& a) { SetOn(a, vibrate); });
}

// Flips the bool that the OnOff handlers read, so it has to run before them on a tap; otherwise
// they would apply the old state again.
void Settingsui::OnOrOFF(engine::Animator& animator) {
    SetOn(animator, !animator.GetBool(kIsOn));
}

void Settingsui::OnOffSounds(engine::Animator& animator) {
    const bool on = animator.GetBool(kIsOn);
    if (SoundManager* sound = SoundManager::obj.get()) {
        if (on) {
            sound->EnableSounds();
        } else {
            sound->DisableSounds();
        }
    } else {
        // Without a sound manager there are no sources to switch, but the static flag still
        // changes, so a manager created later finds it and plays no effects while it is set.
        SoundManager::ismutesound = !on;
    }
    world().services().Get<platform::Prefs>().SetInt("soundsIsOn", on ? 1 : 0);
}

void Settingsui::OnOffMuisc(engine::Animator& animator) {
    const bool on = animator.GetBool(kIsOn);
    if (SoundManager* sound = SoundManager::obj.get()) {
        if (on) {
            sound->EnableMusic();
        } else {
            sound->DisableMusic();
        }
    } else {
        // Same fallback as for sounds: PlayBgOf checks this flag before it starts a clip.
        SoundManager::ismutemusic = !on;
    }
    world().services().Get<platform::Prefs>().SetInt("musicIsOn", on ? 1 : 0);
}

void Settingsui::OnOffVibration(engine::Animator& animator) {
    if (animator.GetBool(kIsOn)) {
        world().services().Get<platform::Prefs>().SetInt("_vibration", 1);
        // Switching on gives a 200 ms buzz, so the player feels the setting work; switching off is
        // silent.
        Vibration::Vibrate(200);
    } else {
        world().services().Get<platform::Prefs>().SetInt("_vibration", 0);
    }
}

void Settingsui::call_settingsclose() {
    engine::Log::Info("call_settingsclose");
    if (UiHandler* ui = UiHandler::_instance.get()) {
        ui->Settings_Page.With([](engine::SceneObject& page) { page.SetActive(false); });
    }
}

void Settingsui::call_rate() {
    engine::Log::Info("call_rate");
    if (AdManager* ads = AdManager::Instance(world())) {
        ads->RateUS();
    }
}
