/*
 * Pins down when a source counts as playing, on a silent audio system where game time alone
 * decides. Each test sets up the fixture's source, starts it, advances the engine in 10 ms frames
 * and checks the state shortly before and after the expected end. The system's count of playing
 * sources is checked alongside, since a source that ends, stops, is deactivated or is destroyed
 * must also leave the system. The margins around an end are a few frames wide, so a changed frame
 * length or clip length means working out the times again.
 */
#include "platform/audio/sound_source.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/audio/audio_system.h"
#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

// A half-second clip at 1 kHz, so lengths are easy to reason about.
std::shared_ptr<const SoundClip> HalfSecondClip(const char* name = "half") {
    // 500 samples at 1000 per second make 0.5 s.
    return std::make_shared<const SoundClip>(name, 1000, std::vector<std::int16_t>(500, 1000));
}

class SilentSoundSourceTest : public ::testing::Test {
protected:
    SilentSoundSourceTest() {
        // The system is in place before any source is created or played.
        engine.AddSystem(std::make_unique<AudioSystem>(engine, AudioSystem::Output::Silent));
        system = engine.GetSystem<AudioSystem>();
        source = &engine.CreateObject("speaker").AddComponent<SoundSource>();
        source->clip = HalfSecondClip();
    }

    // Runs 10 ms frames for the given game time.
    void Run(double seconds) { world.Run(seconds, 0.01); }

    testing::ManualEngine world;
    // Bound to the engine inside world, so world has to stay declared above it.
    Engine& engine = *world.engine;
    AudioSystem* system = nullptr;
    SoundSource* source = nullptr;
};

TEST_F(SilentSoundSourceTest, PlaysForTheClipLengthDividedByPitch) {
    struct Case {
        float pitch;
        double length;
    };
    // The expected time is 0.5 s divided by the pitch, so pitch 2 gives 0.25 s. The same source
    // serves each round, which also shows that it can play again after ending.
    for (const Case& c : {Case{1.0f, 0.5}, Case{2.0f, 0.25}, Case{0.5f, 1.0}}) {
        SCOPED_TRACE(c.pitch);
        source->pitch = c.pitch;
        EXPECT_FALSE(source->IsPlaying());
        source->Play();
        EXPECT_TRUE(source->IsPlaying());
        Run(c.length - 0.03);
        EXPECT_TRUE(source->IsPlaying());
        Run(0.06);
        EXPECT_FALSE(source->IsPlaying());
        EXPECT_EQ(system->PlayingSources(), 0u);
    }
}

TEST_F(SilentSoundSourceTest, PitchChangedWhilePlayingCountsFromThatFrame) {
    source->Play();
    Run(0.2);
    source->pitch = 3.0f;  // 0.3 s of clip left, now 0.1 s of game time
    // At triple pitch 0.08 s uses 0.24 s of the remaining clip, and the next 0.04 s brings that to
    // 0.36 s, past the 0.3 s that were left.
    Run(0.08);
    EXPECT_TRUE(source->IsPlaying());
    Run(0.04);
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(SilentSoundSourceTest, LoopingClipPlaysUntilStopped) {
    source->loop = true;
    source->Play();
    Run(3.1);
    EXPECT_TRUE(source->IsPlaying());
    // The tolerance is just over one 10 ms frame, because the position moves in whole frames.
    EXPECT_NEAR(source->PlaybackPosition(), 0.1, 0.011);  // six whole passes and a bit
    Run(0.2);
    EXPECT_NEAR(source->PlaybackPosition(), 0.3, 0.011);
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
    Run(0.1);
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(SilentSoundSourceTest, LoopTurnedOffFinishesTheCurrentPass) {
    source->loop = true;
    source->Play();
    Run(1.2);
    source->loop = false;  // 0.2 s into the third pass
    // 0.3 s of the pass remain, so the source is still playing after 0.27 s and has finished after
    // 0.32 s.
    Run(0.27);
    EXPECT_TRUE(source->IsPlaying());
    Run(0.05);
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(SilentSoundSourceTest, StopStopsAndPlayRestartsFromTheStart) {
    source->Play();
    Run(0.2);
    source->Stop();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(system->PlayingSources(), 0u);

    source->Play();
    Run(0.4);
    source->Play();  // again while still playing: from the start
    EXPECT_NEAR(source->PlaybackPosition(), 0.0, 1e-9);
    // Had the second Play been ignored, the clip would have ended 0.1 s later; still playing after
    // 0.45 s proves the restart.
    Run(0.45);
    EXPECT_TRUE(source->IsPlaying());
    Run(0.08);
    EXPECT_FALSE(source->IsPlaying());
}

TEST_F(SilentSoundSourceTest, VolumeZeroStillPlays) {
    source->volume = 0.0f;
    source->Play();
    Run(0.3);
    // Silence by volume is not an end: the clip keeps its place in time.
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(SilentSoundSourceTest, NoClipOrInactiveSourceDoesNotPlay) {
    source->clip.reset();
    // Play without a clip does nothing, and neither does Play on an inactive object below; neither
    // case registers with the system.
    source->Play();
    EXPECT_FALSE(source->IsPlaying());

    source->clip = HalfSecondClip();
    source->Object().SetActive(false);
    source->Play();
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(system->PlayingSources(), 0u);
}

TEST_F(SilentSoundSourceTest, DeactivationStopsPlayback) {
    source->loop = true;
    source->Play();
    Run(0.1);
    source->Object().SetActive(false);
    EXPECT_FALSE(source->IsPlaying());
    Run(0.02);
    source->Object().SetActive(true);
    // Activating the object again does not resume the sound, not even a loop; it takes a new Play.
    EXPECT_FALSE(source->IsPlaying());
    EXPECT_EQ(system->PlayingSources(), 0u);
}

TEST_F(SilentSoundSourceTest, SettingAnotherClipEndsPlayback) {
    source->loop = true;
    source->Play();
    // The new clip has the same length and samples, so it is the change of clip object that ends
    // playback, and it shows without a frame in between.
    source->clip = HalfSecondClip("other");
    EXPECT_FALSE(source->IsPlaying());
    source->Play();
    EXPECT_TRUE(source->IsPlaying());
}

TEST_F(SilentSoundSourceTest, DestroyedSourceLeavesTheSystem) {
    source->loop = true;
    source->Play();
    EXPECT_EQ(system->PlayingSources(), 1u);
    engine.Destroy(source->Object());
    // The count falls as soon as the object is destroyed. The frames run afterwards must cope
    // without the source, which the test no longer touches.
    EXPECT_EQ(system->PlayingSources(), 0u);
    Run(0.05);
}

TEST_F(SilentSoundSourceTest, SourcesPlayIndependently) {
    auto& second = engine.CreateObject("second").AddComponent<SoundSource>();
    second.clip = HalfSecondClip();
    second.pitch = 2.0f;
    source->Play();
    second.Play();
    EXPECT_EQ(system->PlayingSources(), 2u);
    // After 0.3 s the second source, needing 0.25 s at double pitch, is done, while the first has
    // 0.2 s to go.
    Run(0.3);
    EXPECT_TRUE(source->IsPlaying());
    EXPECT_FALSE(second.IsPlaying());
    EXPECT_EQ(system->PlayingSources(), 1u);
}

}  // namespace
}  // namespace arena
