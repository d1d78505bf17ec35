// A busy fight with the music off, mixed offline the way the window's mixer plays the sources (a
// restarted source cuts its last sound, every voice adds, the sum is clamped): the fight is heard
// in most tenth-second windows and never reaches full scale; with sounds off nothing plays.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "app/Pilot.h"
#include "engine/Audio.h"
#include "screens/SoundManager.h"
#include "tests/content/SceneFixture.h"

namespace content::test {
namespace {

constexpr float kDt = 1.0f / 60;
constexpr int kRate = engine::AudioClip::kSampleRate;
// Quieter than this (-40 dB) a window counts as silent.
constexpr float kHeard = 0.01f;

struct Mix {
    std::vector<float> samples;
    double fightStart = -1, fightEnd = -1;
};

class FightMix : public SceneFixture<> {
  protected:
    // Plays level `level` with the pilot for at most `seconds` and mixes every effect it hears.
    Mix Play(int level, double seconds) {
        prefs_->SetInt("Levels", level - 1);
        prefs_->SetInt("musicIsOn", 0);
        EXPECT_TRUE(world.LoadSceneNow("GamePlay"));
        app::Pilot pilot(world, app::PilotMode::Steer);
        Mix mix;
        mix.samples.assign(static_cast<std::size_t>(seconds * kRate) + kRate, 0.0f);
        struct Playing {
            int playCount = 0;
            std::size_t from = 0, to = 0;  // the stretch of the mix this source's sound fills
            std::vector<float> sound;      // clip at its pitch and volume
        };
        std::map<const engine::AudioSource*, Playing> playing;
        auto flush = [&](Playing& p) {
            for (std::size_t i = p.from; i < p.to && i < mix.samples.size() && i - p.from < p.sound.size();
                 ++i) {
                mix.samples[i] += p.sound[i - p.from];
            }
        };
        while (world.time().time < seconds && pilot.TakeResults().empty()) {
            pilot.BeforeFrame();
            world.Step(kDt);
            const auto now = static_cast<std::size_t>(world.time().time * kRate);
            for (engine::AudioSource* s : world.FindObjectsOfType<engine::AudioSource>(true)) {
                Playing& p = playing[s];
                if (s->playCount == p.playCount) {
                    continue;
                }
                // A restart cuts what the source played before.
                p.to = std::min(p.to, now);
                flush(p);
                p.playCount = s->playCount;
                p.sound.clear();
                if (!s->isActiveAndEnabled() || s->mute || !s->clip || !s->clip->samples) {
                    p.from = p.to = now;
                    continue;
                }
                const std::vector<float>& clip = *s->clip->samples;
                for (double at = 0; at < static_cast<double>(clip.size()); at += s->pitch) {
                    p.sound.push_back(clip[static_cast<std::size_t>(at)] * s->volume);
                }
                p.from = now;
                p.to = now + p.sound.size();
                if (mix.fightStart < 0 && s->object().name().rfind("Voice", 0) == 0) {
                    mix.fightStart = world.time().time;
                }
            }
        }
        mix.fightEnd = world.time().time;
        for (auto& [source, p] : playing) {
            flush(p);
        }
        for (float& v : mix.samples) {
            v = std::clamp(v, -1.0f, 1.0f);
        }
        return mix;
    }
};

TEST_F(FightMix, ABusyFightIsHeardMostOfTheTimeBelowFullScale) {
    Mix mix = Play(14, 90);
    ASSERT_GE(mix.fightStart, 0) << "no fight voice played";
    const auto first = static_cast<std::size_t>(mix.fightStart * 10),
               last = static_cast<std::size_t>(mix.fightEnd * 10);
    ASSERT_GT(last, first + 100);
    int heard = 0;
    float peak = 0;
    for (std::size_t w = first; w < last; ++w) {
        float loudest = 0;
        for (std::size_t i = w * kRate / 10; i < (w + 1) * kRate / 10; ++i) {
            loudest = std::max(loudest, std::abs(mix.samples[i]));
        }
        heard += loudest > kHeard ? 1 : 0;
        peak = std::max(peak, loudest);
    }
    const double share = static_cast<double>(heard) / static_cast<double>(last - first);
    EXPECT_GE(share, 0.6) << heard << " of " << last - first << " windows heard";
    EXPECT_LT(peak, 0.95f);
    RecordProperty("heard_share", std::to_string(share));
    RecordProperty("peak", std::to_string(peak));
}

TEST_F(FightMix, NothingIsHeardWithSoundsOff) {
    prefs_->SetInt("soundsIsOn", 0);
    SoundManager::ismutesound = true;
    Mix mix = Play(14, 30);
    EXPECT_EQ(mix.fightStart, -1);
    EXPECT_TRUE(std::all_of(mix.samples.begin(), mix.samples.end(), [](float v) { return v == 0; }));
}

}  // namespace
}  // namespace content::test
