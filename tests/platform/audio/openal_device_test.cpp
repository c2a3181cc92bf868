/*
 * Drives sound sources through a real OpenAL device and counts the voices it has sounding. Two
 * clocks run here: the device plays on the wall clock, while the game's play state moves only when
 * a test steps its engine. Tests therefore either poll in real time or advance game time,
 * depending on whose end of a sound they are after. The fixture opens the device first and skips
 * the test if that fails, so test bodies may use the audio system and library without a check.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

#include "platform/audio/audio_system.h"
#include "platform/audio/sound_library.h"
#include "platform/audio/sound_source.h"
#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

// Test machines have no sound card; OpenAL Soft's null backend is a real device that mixes in
// real time into nothing, so the whole OpenAL path runs.
class OpenAlDeviceTest : public ::testing::Test {
protected:
    // Has to be set before the first device is opened. The final 0 keeps a driver choice that is
    // already in the environment.
    static void SetUpTestSuite() { setenv("ALSOFT_DRIVERS", "null", 0); }

    void SetUp() override {
        audio = &world.engine->AddSystem(std::make_unique<AudioSystem>(*world.engine));
        // A skip in SetUp also keeps the test body from running, which matters because the library
        // pointer is still null here.
        if (!audio->HasDevice()) GTEST_SKIP() << "OpenAL could not open even its null device here";
        library = &world.engine->PerEngine<SoundLibrary>();
    }

    SoundSource& MakeSource(std::shared_ptr<const SoundClip> clip, bool loop = false) {
        auto& source = world.engine->CreateObject("speaker").AddComponent<SoundSource>();
        source.clip = std::move(clip);
        source.loop = loop;
        return source;
    }

    // The device plays on the wall clock; waits until it has no voice sounding.
    static bool WaitForDeviceSilence(const AudioSystem& system) {
        // The deadline turns a voice that never ends into a failed expectation instead of a
        // hanging test run.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (system.DeviceVoicesPlaying() > 0) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    testing::ManualEngine world;
    // Both pointers borrow from the engine in world and dangle once that engine is reset.
    AudioSystem* audio = nullptr;
    const SoundLibrary* library = nullptr;
};

TEST_F(OpenAlDeviceTest, OpensTheDeviceAndSaysWhich) {
    EXPECT_FALSE(audio->DeviceName().empty());
    EXPECT_TRUE(world.log->Contains("Audio: device \"" + audio->DeviceName() + "\""));
    EXPECT_EQ(world.log->Count(LogLevel::Error), 0);
}

TEST_F(OpenAlDeviceTest, PlayAndStopDriveADeviceVoice) {
    // A long piece of music, so the voice cannot run out by itself between the checks.
    SoundSource& source = MakeSource(library->musicMatchStart);
    source.Play();
    // The voice starts within Play itself; no engine step is needed first.
    EXPECT_EQ(audio->DeviceVoicesPlaying(), 1);
    world.Step();
    EXPECT_EQ(audio->DeviceVoicesPlaying(), 1);
    source.Stop();
    EXPECT_EQ(audio->DeviceVoicesPlaying(), 0);
    EXPECT_EQ(audio->PlayingSources(), 0u);
}

TEST_F(OpenAlDeviceTest, OneShotEndsOnTheDeviceLoopDoesNot) {
    SoundSource& shot = MakeSource(library->pick);
    SoundSource& steps = MakeSource(library->footsteps, true);
    shot.Play();
    steps.Play();
    EXPECT_EQ(audio->DeviceVoicesPlaying(), 2);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    // Sleeps without stepping the engine, so the one-shot can end on the device while game time
    // stands still.
    while (audio->DeviceVoicesPlaying() > 1 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(audio->DeviceVoicesPlaying(), 1);  // only the loop
    // Game time has not moved, so the game still hears the one-shot as playing.
    EXPECT_TRUE(shot.IsPlaying());
    steps.Stop();
    EXPECT_TRUE(WaitForDeviceSilence(*audio));
}

TEST_F(OpenAlDeviceTest, EndOnGameTimeReleasesTheVoice) {
    SoundSource& source = MakeSource(library->fire);
    source.pitch = 2.0f;
    source.Play();
    // At double pitch the clip lasts half its length: 0.2 s of sound would be over after 0.1 s of
    // game time, and the extra 0.04 s steps past that end.
    world.Run(source.clip->Length() / 2 + 0.04);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_EQ(audio->PlayingSources(), 0u);
    EXPECT_EQ(audio->DeviceVoicesPlaying(), 0);
}

TEST_F(OpenAlDeviceTest, EnginesInOneProcessKeepTheirOwnVoices) {
    testing::ManualEngine other;
    auto& otherAudio = other.engine->AddSystem(std::make_unique<AudioSystem>(*other.engine));
    ASSERT_TRUE(otherAudio.HasDevice());
    auto& otherSource = other.engine->CreateObject("speaker").AddComponent<SoundSource>();
    otherSource.clip = other.engine->PerEngine<SoundLibrary>().missileFlight;
    otherSource.loop = true;
    // Both sounds loop, so a count that drops can only come from a stop, and stopping one must
    // leave the other engine's voice alone.
    SoundSource& source = MakeSource(library->crystalAlarm, true);

    source.Play();
    otherSource.Play();
    world.Step();
    other.Step();
    EXPECT_EQ(audio->DeviceVoicesPlaying(), 1);
    EXPECT_EQ(otherAudio.DeviceVoicesPlaying(), 1);
    source.Stop();
    EXPECT_EQ(audio->DeviceVoicesPlaying(), 0);
    EXPECT_EQ(otherAudio.DeviceVoicesPlaying(), 1);
}

TEST_F(OpenAlDeviceTest, EngineShutsDownWithVoicesPlaying) {
    MakeSource(library->musicGameOver).Play();
    MakeSource(library->missileFlight, true).Play();
    EXPECT_EQ(audio->DeviceVoicesPlaying(), 2);
    // Destroys the audio system while one-shot and loop still hold voices. Nothing below may touch
    // the fixture's audio or library pointers.
    world.engine.reset();
    // A fresh engine opens the device again.
    testing::ManualEngine again;
    EXPECT_TRUE(again.engine->AddSystem(std::make_unique<AudioSystem>(*again.engine)).HasDevice());
}

}  // namespace
}  // namespace arena
