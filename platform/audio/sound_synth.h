#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/sound_clip.h"

namespace arena {

// Mixes oscillator and noise voices into a buffer and turns it into a clip. Everything is
// computed from the arguments and the seed, so the same calls give the same samples. The voices
// are only noted as they come; the clip mixes them when its samples are first asked for.
class SoundSynth {
public:
    static constexpr int kSampleRate = 22050;

    enum class Wave { Sine, Triangle, Square, Saw };

    // A voice's level over its life: a linear rise over attack seconds, then an exponential
    // fall with time constant decay seconds (0 holds the level). With fadeEnd the voice also
    // fades out over its last few milliseconds, so its end never clicks. A voice that fills a
    // loop (whole cycles of a tone, or noise) goes without, and keeps its level up to the loop
    // point; its noise then wraps round, joining its own start.
    struct Envelope {
        float attack = 0.002f;
        float decay = 0.0f;
        bool fadeEnd = true;
    };

    SoundSynth(double seconds, std::uint32_t seed, int sampleRate = kSampleRate);

    // A tone whose frequency glides exponentially from fromHz to toHz over the voice.
    void Tone(double start, double duration, Wave wave, float fromHz, float toHz, float amplitude,
              Envelope envelope);
    // White noise through a one-pole low-pass whose cutoff glides from fromCutoffHz to toCutoffHz;
    // the level is compensated for the cutoff, so amplitude means about the same at any cutoff.
    void Noise(double start, double duration, float fromCutoffHz, float toCutoffHz, float amplitude,
               Envelope envelope);
    // A tone at a MIDI note number (69 = A4 = 440 Hz).
    void Note(double start, double duration, int midiNote, Wave wave, float amplitude, Envelope envelope);

    static float MidiToHz(int midiNote);

    // The mix scaled so its largest sample is peak (0..1) of full scale.
    std::shared_ptr<const SoundClip> Finish(std::string name, float peak) const;

private:
    struct Voice {
        bool noise = false;
        double start = 0.0;
        double duration = 0.0;
        Wave wave = Wave::Sine;
        float from = 0.0f;  // Hz of a tone, cutoff of noise
        float to = 0.0f;
        float amplitude = 0.0f;
        Envelope envelope;
    };
    std::vector<std::int16_t> Render(float peak);
    void MixTone(const Voice& voice);
    void MixNoise(const Voice& voice);
    // Index range [first, last) of a voice, clipped to the buffer.
    void VoiceRange(double start, double duration, std::size_t& first, std::size_t& last) const;
    // The envelope's level for each of a voice's count samples.
    const std::vector<float>& EnvelopeCurve(const Envelope& envelope, std::size_t count);
    float NextNoise();

    int m_SampleRate;
    std::uint32_t m_Seed;
    std::uint32_t m_NoiseState;
    std::size_t m_Length;  // samples
    std::vector<Voice> m_Voices;
    std::vector<float> m_Mix;
    std::vector<float> m_Envelope;
};

}  // namespace arena
