/*
 * Checks that a game sees the same play state whether sounds go to a real device, to none, or were
 * never meant to be heard. Each test adds an audio system to a hand-stepped engine, reads what it
 * logged about its output, and in several cases runs one shared check of the explosion's length.
 * That check creates its own source, so it can follow any choice of output. Clips come from the
 * engine's own sound library.
 */
#include "platform/audio/audio_system.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/audio/sound_library.h"
#include "platform/audio/sound_source.h"
#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

// The play state a game sees: the explosion plays for its length on game time.
void ExpectExplosionPlaysOnGameTime(testing::ManualEngine& world) {
    Engine& engine = *world.engine;
    auto& source = engine.CreateObject("effects").AddComponent<SoundSource>();
    source.clip = engine.PerEngine<SoundLibrary>().explosion;
    source.Play();
    // Stops just short of the end and then steps over it: for a clip of 1.3 s the checks fall at
    // about 1.25 s and 1.35 s.
    world.Run(source.clip->Length() - 0.05);
    EXPECT_TRUE(source.IsPlaying());
    world.Run(0.1);
    EXPECT_FALSE(source.IsPlaying());
}

TEST(AudioSystemTest, HeadlessOpensNoDeviceAndSaysSo) {
    testing::ManualEngine world;
    auto& audio = world.engine->AddSystem(std::make_unique<AudioSystem>(*world.engine, AudioSystem::Output::Silent));
    EXPECT_FALSE(audio.HasDevice());
    EXPECT_TRUE(audio.DeviceName().empty());
    EXPECT_TRUE(world.log->Contains("Audio: headless, sounds are silent"));
    // Matched only up to the measured part, which may differ from run to run.
    EXPECT_TRUE(world.log->ContainsSubstring("Audio: 18 clips ready in "));
    EXPECT_EQ(world.log->Count(LogLevel::Error), 0);
    ExpectExplosionPlaysOnGameTime(world);
}

// A silent engine plays every clip on game time without ever mixing one; asked for its samples,
// a clip mixes exactly the length it announced.
TEST(AudioSystemTest, SilentEngineMixesNoClip) {
    testing::ManualEngine world;
    Engine& engine = *world.engine;
    engine.AddSystem(std::make_unique<AudioSystem>(engine, AudioSystem::Output::Silent));
    const std::vector<std::shared_ptr<const SoundClip>> clips = engine.PerEngine<SoundLibrary>().All();
    for (const auto& clip : clips) {
        auto& source = engine.CreateObject(clip->Name()).AddComponent<SoundSource>();
        source.clip = clip;
        source.Play();
        EXPECT_TRUE(source.IsPlaying()) << clip->Name();
    }
    // Half a second plays the longer clips in part and takes the short ones past their end;
    // neither may cause mixing.
    world.Run(0.5);
    for (const auto& clip : clips) EXPECT_FALSE(clip->Rendered()) << clip->Name();
    const auto& explosion = engine.PerEngine<SoundLibrary>().explosion;
    // Asking for the samples is what mixes the clip, so this has to come after the loop that
    // expects nothing rendered.
    EXPECT_EQ(explosion->Samples().size(), explosion->SampleCount());
    EXPECT_TRUE(explosion->Rendered());
    EXPECT_NEAR(explosion->Length(), 1.3, 1e-3);
}

TEST(AudioSystemTest, DeviceThatCannotOpenFallsBackToSilenceWithAnInformationLine) {
    testing::ManualEngine world;
    auto& audio = world.engine->AddSystem(
        std::make_unique<AudioSystem>(*world.engine, AudioSystem::Output::Device, "no such sound device"));
    EXPECT_FALSE(audio.HasDevice());
    EXPECT_TRUE(world.log->Contains("Audio: no sound device, sounds are silent"));
    EXPECT_EQ(world.log->Count(LogLevel::Error), 0);
    // A missing device is a normal condition, reported as information and not as a warning or
    // error.
    EXPECT_EQ(world.log->Count(LogLevel::Warning), 0);
    ExpectExplosionPlaysOnGameTime(world);
    EXPECT_EQ(audio.DeviceVoicesPlaying(), 0);
}

TEST(AudioSystemTest, DefaultDeviceOrSilenceTheGameSeesTheSame) {
    testing::ManualEngine world;
    auto& audio = world.engine->AddSystem(std::make_unique<AudioSystem>(*world.engine));
    // Whether a default device opens depends on the machine, so either log line is accepted, while
    // the play state below must hold in both cases.
    if (audio.HasDevice()) {
        EXPECT_TRUE(world.log->Contains("Audio: device \"" + audio.DeviceName() + "\""));
    } else {
        EXPECT_TRUE(world.log->Contains("Audio: no sound device, sounds are silent"));
    }
    EXPECT_EQ(world.log->Count(LogLevel::Error), 0);
    ExpectExplosionPlaysOnGameTime(world);
}

TEST(AudioSystemTest, SynthesisesTheLibraryOfItsOwnEngineOnly) {
    testing::ManualEngine first;
    testing::ManualEngine second;
    first.engine->AddSystem(std::make_unique<AudioSystem>(*first.engine, AudioSystem::Output::Silent));
    second.engine->AddSystem(std::make_unique<AudioSystem>(*second.engine, AudioSystem::Output::Silent));
    // Compares the shared pointers, not the samples: each engine must hold a clip object of its
    // own, even though both sound alike.
    EXPECT_NE(first.engine->PerEngine<SoundLibrary>().fire, second.engine->PerEngine<SoundLibrary>().fire);
}

}  // namespace
}  // namespace arena
