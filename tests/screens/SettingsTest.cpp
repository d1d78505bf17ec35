/*
 * Checks that the stored settings, the class-wide mute flags of SoundManager and the toggles on
 * the settings page agree. The sound manager takes the stored music and sound settings when it
 * starts; afterwards a toggle shows the flag in force, and pressing it changes both the flag and
 * the stored value. Vibration has no flag, so its toggle goes by the setting alone. Tests load a
 * scene with just a sound manager, or open the page over a level that gets one. The last tests
 * cover the rate button and the playing of effects by index.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/SoundRig.h"
#include "engine/Log.h"
#include "platform/Device.h"
#include "platform/Vibrator.h"
#include "screens/Settingsui.h"
#include "tests/screens/ScreensFixture.h"

namespace game::test {
namespace {

class SettingsPageTest : public ScreensFixture {
  protected:
    SettingsPageTest() {
        platform::Vibrator::SetBackend(
            [this](const platform::VibrationRequest& r) { vibrations.push_back(r); });
    }
    // The backend is class-wide and its callback holds this fixture, so it has to be taken off
    // before the vibrations list is destroyed.
    ~SettingsPageTest() override { platform::Vibrator::SetBackend(nullptr); }

    // The level scene with its sound manager, as the game builds it.
    void LoadWithSound() {
        // Settings meant for the sound manager must be stored before this point, since it reads
        // them as it starts.
        world.RegisterScene({"Sounded", 3, [](engine::World& w) { content::MakeSoundManager(w); }});
        ASSERT_TRUE(world.LoadSceneNow("Sounded"));
        world.Step(0.02f);
    }
    void OpenSettings() {
        LoadLevel();
        content::MakeSoundManager(world);
        // Lets the new sound manager start, so that the mute flags are settled before the page
        // opens and shows them.
        world.Step(0.02f);
        ASSERT_TRUE(Press("SettingsButton"));
        ASSERT_TRUE(Shown("Settings_Page"));
        world.Step(0.02f);
    }
    Settingsui& Page() { return *world.FindObjectOfType<Settingsui>(); }
    SoundManager& Sound() { return *SoundManager::obj; }

    std::vector<platform::VibrationRequest> vibrations;
};

TEST_F(SettingsPageTest, FreshInstallStoresMusicAndSoundsOnAndPlaysTheMusic) {
    LoadWithSound();
    // The default of -1 proves that the 1 was really written on the first start and is not just
    // assumed when the key is missing.
    EXPECT_EQ(prefs().GetInt("musicIsOn", -1), 1);
    EXPECT_EQ(prefs().GetInt("soundsIsOn", -1), 1);
    EXPECT_TRUE(Sound().MUSICSOURCE[0]->isPlaying());
    EXPECT_FALSE(SoundManager::ismutemusic);
}

TEST_F(SettingsPageTest, StoredOffSilencesTheNextSoundManager) {
    prefs().SetInt("musicIsOn", 0);
    prefs().SetInt("soundsIsOn", 0);
    LoadWithSound();
    EXPECT_TRUE(SoundManager::ismutemusic);
    EXPECT_TRUE(SoundManager::ismutesound);
    EXPECT_TRUE(Sound().MUSICSOURCE[0]->mute);
    EXPECT_FALSE(Sound().MUSICSOURCE[0]->enabled());
    Sound().PlaySource1Clip(8, 0);
    // The manager drops the effect itself while sounds are off; the source is not merely played at
    // no volume.
    EXPECT_EQ(Sound().SORUCE1->playCount, 0);
    EXPECT_EQ(prefs().GetInt("musicIsOn"), 0) << "the manager never writes an off setting";
}

TEST_F(SettingsPageTest, TogglesFollowTheFlagsInForceAndStoreWhatTheyAreSwitchedTo) {
    struct Row {
        const char* toggle;
        const char* key;
        // The flag means muted, so it runs opposite to the toggle: one press on SoundToggle gives
        // isOn false, a stored 0 and ismutesound true.
        bool* flag;  // null: vibration has no flag
    };
    const Row rows[] = {{"SoundToggle", "soundsIsOn", &SoundManager::ismutesound},
                        {"MusicToggle", "musicIsOn", &SoundManager::ismutemusic},
                        {"VibrationToggle", "_vibration", nullptr}};
    OpenSettings();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.toggle);
        auto* animator = world.Find(row.toggle)->GetComponent<engine::Animator>();
        EXPECT_TRUE(animator->GetBool("isOn"));
        // Emptied for each row, so that only requests caused by this row's two presses are
        // counted.
        vibrations.clear();
        ASSERT_TRUE(Press(row.toggle));
        EXPECT_FALSE(animator->GetBool("isOn"));
        EXPECT_EQ(prefs().GetInt(row.key, -1), 0);
        if (row.flag) {
            EXPECT_TRUE(*row.flag);
        }
        EXPECT_TRUE(vibrations.empty()) << "switching off never vibrates";
        ASSERT_TRUE(Press(row.toggle));
        EXPECT_TRUE(animator->GetBool("isOn"));
        EXPECT_EQ(prefs().GetInt(row.key, -1), 1);
        if (row.flag) {
            EXPECT_FALSE(*row.flag);
        } else {
            // Switching vibration on gives one 200 ms buzz as a sample; the other two toggles are
            // not checked for one.
            ASSERT_EQ(vibrations.size(), 1u);
            EXPECT_EQ(vibrations[0].milliseconds, 200);
        }
    }
    EXPECT_TRUE(Sound().MUSICSOURCE[0]->isPlaying()) << "switching music on plays it again";
}

TEST_F(SettingsPageTest, MusicAfterACompletePageShowsOffThoughStoredOn) {
    OpenSettings();
    Press("SettingsCloseButton");
    EXPECT_FALSE(Shown("Settings_Page"));
    // These two calls silence the music through the flag and leave the stored setting at 1, so the
    // two disagree when the page opens again.
    Sound().StopBgM();
    Sound().DisableMusic();
    ASSERT_TRUE(Press("SettingsButton"));
    auto* music = world.Find("MusicToggle")->GetComponent<engine::Animator>();
    EXPECT_FALSE(music->GetBool("isOn"));
    EXPECT_EQ(prefs().GetInt("musicIsOn"), 1);
    EXPECT_TRUE(world.Find("SoundToggle")->GetComponent<engine::Animator>()->GetBool("isOn"));
    // Because the toggle follows the flag, a single press turns the music back on; had it followed
    // the stored 1, the press would have turned it off.
    ASSERT_TRUE(Press("MusicToggle"));
    EXPECT_TRUE(music->GetBool("isOn"));
    EXPECT_FALSE(SoundManager::ismutemusic);
    EXPECT_TRUE(Sound().MUSICSOURCE[0]->isPlaying());
}

TEST_F(SettingsPageTest, StoredVibrationOffShowsOff) {
    prefs().SetInt("_vibration", 0);
    OpenSettings();
    EXPECT_FALSE(world.Find("VibrationToggle")->GetComponent<engine::Animator>()->GetBool("isOn"));
}

TEST_F(SettingsPageTest, ButtonsClickAndTheRateButtonOpensTheStorePage) {
    std::vector<std::string> opened;
    // Records the address instead of opening it, and returns true to report success.
    platform::SetUrlOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    auto* ads = world.CreateObject("ads")->AddComponent<AdManager>();
    ads->PackageName = "com.example.game";
    OpenSettings();
    // Counted after the page is open, because opening it is a button press too and may have
    // clicked already.
    const int clicks = Sound().SOURCE3->playCount;
    ASSERT_TRUE(Press("RateButton"));
    EXPECT_EQ(Sound().SOURCE3->playCount, clicks + 1);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], world.services().Get<platform::Settings>().storeAddress +
                             "/store/apps/details?id=com.example.game");
}

TEST_F(SettingsPageTest, EffectsPlayByIndexAndOnlyWhileSoundsAreOn) {
    LoadWithSound();
    // An index beyond the clip list is ignored and plays nothing.
    Sound().PlaySource1Clip(99, 0);
    EXPECT_EQ(Sound().SORUCE1->playCount, 0);
    Sound().PlaySource1Clip(8, 0);
    EXPECT_EQ(Sound().SORUCE1->playCount, 1);
    EXPECT_EQ(Sound().SORUCE1->clip, Sound().source1clips[8]);
    Sound().PlaySource4Clip(0, 0);
    Sound().PlaySource4Clip(0, 0);
    EXPECT_EQ(Sound().SOURCE4->playCount, 1) << "source 4 is not restarted while it plays";
    Sound().DisableSounds();
    Sound().PlaySource1Clip(8, 0);
    EXPECT_EQ(Sound().SORUCE1->playCount, 1);
}

}  // namespace
}  // namespace game::test
