/*
 * Checks the synthesizer by rendering short voices into a clip and examining the 16-bit samples.
 * Each test builds a synth from a length in seconds and a seed, adds voices, then calls Finish
 * with a name and a peak level. Pitch, silence and noise are judged from the samples, so no audio
 * device is involved.
 */
#include "platform/audio/sound_synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace arena {
namespace {

int Peak(const SoundClip& clip) {
    int peak = 0;
    for (std::int16_t sample : clip.Samples()) peak = std::max(peak, std::abs(static_cast<int>(sample)));
    return peak;
}

TEST(SoundSynthTest, ToneHasItsFrequencyAndIsScaledToThePeak) {
    SoundSynth synth(1.0, 1);
    synth.Tone(0.0, 1.0, SoundSynth::Wave::Sine, 440.0f, 440.0f, 0.3f, {});
    const auto clip = synth.Finish("a4", 0.5f);
    ASSERT_EQ(clip->Samples().size(), static_cast<std::size_t>(SoundSynth::kSampleRate));
    // Half of full scale is 16383.5; the margin of 40 covers rounding and samples that miss the
    // crest.
    EXPECT_NEAR(Peak(*clip), 0.5 * 32767, 40);
    int crossings = 0;
    const auto& samples = clip->Samples();
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
    }
    // A sine changes sign twice a cycle, so 440 cycles in one second give about 880.
    EXPECT_NEAR(crossings, 880, 4);
}

TEST(SoundSynthTest, VoicesEndSilentlyAndOutsideTheBufferAreCut) {
    SoundSynth synth(0.5, 1);
    synth.Tone(0.1, 0.2, SoundSynth::Wave::Square, 300.0f, 300.0f, 1.0f, {});
    // Would last until 1.45 s in a buffer of 0.5 s, so it is still sounding at 0.49.
    synth.Tone(0.45, 1.0, SoundSynth::Wave::Square, 300.0f, 300.0f, 1.0f, {0.0f, 0.0f, false});
    const auto clip = synth.Finish("cut", 1.0f);
    const auto& samples = clip->Samples();
    const auto at = [&](double seconds) { return samples[static_cast<std::size_t>(seconds * SoundSynth::kSampleRate)]; };
    EXPECT_EQ(at(0.05), 0);
    EXPECT_NE(at(0.2), 0);
    EXPECT_EQ(at(0.35), 0);  // the first voice faded out at 0.3
    EXPECT_NE(at(0.49), 0);
    EXPECT_EQ(samples.size(), static_cast<std::size_t>(0.5 * SoundSynth::kSampleRate));
}

TEST(SoundSynthTest, SameSeedSameNoiseOtherSeedOtherNoise) {
    const auto noise = [](std::uint32_t seed) {
        SoundSynth synth(0.1, seed);
        synth.Noise(0.0, 0.1, 2000.0f, 500.0f, 1.0f, {});
        return synth.Finish("noise", 1.0f)->Samples();
    };
    EXPECT_EQ(noise(7), noise(7));
    EXPECT_NE(noise(7), noise(8));
}

TEST(SoundSynthTest, MidiNotes) {
    EXPECT_FLOAT_EQ(SoundSynth::MidiToHz(69), 440.0f);
    // Twelve semitones double the frequency.
    EXPECT_FLOAT_EQ(SoundSynth::MidiToHz(81), 880.0f);
    EXPECT_NEAR(SoundSynth::MidiToHz(60), 261.63f, 0.01f);
}

}  // namespace
}  // namespace arena
