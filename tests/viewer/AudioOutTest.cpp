/*
 * Checks that AudioOut turns the state of the engine's audio sources into playing SDL_mixer
 * channels. Each test changes the one source, calls Frame to step the world and hand it to Update,
 * then asks the mixer what plays. A change to the source reaches the mixer in Update, so every
 * check follows a Frame.
 */
#include "app/viewer/AudioOut.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/SceneObject.h"

namespace viewer::test {
namespace {

// Runs against SDL's dummy audio driver: channels are mixed (and timed) with no sound card.
class AudioOutTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Has to be set before open, because SDL picks its driver when audio is started.
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        out_ = std::make_unique<AudioOut>();
        if (!out_->open()) {
            GTEST_SKIP() << "SDL's dummy audio driver did not open";
        }
        auto clip = std::make_shared<engine::AudioClip>();
        clip->name = "beep";
        clip->length = 1;
        clip->samples = std::make_shared<std::vector<float>>(22050, 0.25f);
        source_ = world_.CreateObject("speaker")->AddComponent<engine::AudioSource>();
        source_->clip = clip;
        engine::AudioListener::volume = 1;
    }
    void TearDown() override {
        out_.reset();
        // The listener's volume is class-wide, so a silent value left by one case would reach
        // later tests.
        engine::AudioListener::volume = 1;
    }
    void Frame() {
        world_.Step(0.02f);
        out_->Update(world_);
    }
    // The one playing channel, or -1.
    static int PlayingChannel() {
        int found = -1;
        // Passing -1 only asks for the number of channels and changes nothing.
        for (int ch = 0; ch < Mix_AllocateChannels(-1); ++ch) {
            if (Mix_Playing(ch)) {
                EXPECT_EQ(found, -1) << "more than one channel plays";
                found = ch;
            }
        }
        return found;
    }

    engine::World world_{1};
    engine::AudioSource* source_ = nullptr;
    std::unique_ptr<AudioOut> out_;
};

TEST_F(AudioOutTest, PlayingSourceGetsAChannelAtItsVolumeTimesTheListeners) {
    struct Case {
        const char* name;
        bool mute;
        float volume, listener;
        int expected;
    };
    const Case cases[] = {
        {"full", false, 1, 1, MIX_MAX_VOLUME},
        {"half source", false, 0.5f, 1, MIX_MAX_VOLUME / 2},
        {"listener silenced by an ad", false, 1, 0, 0},
        {"muted", true, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        source_->mute = c.mute;
        source_->volume = c.volume;
        engine::AudioListener::volume = c.listener;
        source_->Play();
        Frame();
        int ch = PlayingChannel();
        ASSERT_GE(ch, 0);
        // A volume of -1 only reads the current one. A muted source still holds its channel, at
        // volume 0.
        EXPECT_EQ(Mix_Volume(ch, -1), c.expected);
        source_->Stop();
        Frame();
        EXPECT_EQ(PlayingChannel(), -1);
    }
}

TEST_F(AudioOutTest, DisabledSourceFallsSilentAndADelayedOneWaits) {
    source_->PlayDelayed(0.1f);
    Frame();
    EXPECT_EQ(PlayingChannel(), -1) << "not before its delay";
    // The delay of 0.1 s is five frames of 0.02 s; with the one above, seven frames have run, 0.14
    // s.
    for (int i = 0; i < 6; ++i) {
        Frame();
    }
    EXPECT_GE(PlayingChannel(), 0);
    source_->SetEnabled(false);
    Frame();
    EXPECT_EQ(PlayingChannel(), -1);
}

TEST_F(AudioOutTest, PitchPlaysTheClipFasterAndShorter) {
    source_->Play();
    Frame();
    int ch = PlayingChannel();
    ASSERT_GE(ch, 0);
    // The chunk's length in bytes is noted before the source stops; at pitch 2 it should be half,
    // within one percent.
    Uint32 normal = Mix_GetChunk(ch)->alen;
    source_->Stop();
    Frame();
    source_->pitch = 2;
    source_->Play();
    Frame();
    ch = PlayingChannel();
    ASSERT_GE(ch, 0);
    EXPECT_NEAR(static_cast<double>(Mix_GetChunk(ch)->alen), normal / 2.0, normal * 0.01);
}

TEST_F(AudioOutTest, DestroyedSourceStopsItsChannel) {
    // A looping clip never ends by itself, so only the destruction of its object can silence the
    // channel.
    source_->loop = true;
    source_->Play();
    Frame();
    ASSERT_GE(PlayingChannel(), 0);
    world_.Destroy(&source_->object());
    Frame();
    EXPECT_EQ(PlayingChannel(), -1);
}

}  // namespace
}  // namespace viewer::test
