/*
 * Builds sounds from a list of voices, each a pitched tone or filtered noise with an envelope.
 * Tone, Noise and Note only record voices; Finish copies the whole synth into a clip, which calls
 * Render when its samples are first needed. Render mixes the voices in order into m_Mix as floats,
 * then scales the mix to the wanted peak and converts it to 16 bits. The envelope buffer and the
 * noise state are shared by the voices, so rendering goes one voice at a time.
 */
#include "platform/audio/sound_synth.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <utility>

namespace arena {

namespace {

constexpr double kEndFadeSeconds = 0.005;

// Expects phase in cycles, from 0 up to but not including 1. The triangle starts at its top: 1 at
// phase 0, -1 at 0.5.
float WaveAt(SoundSynth::Wave wave, double phase) {
    switch (wave) {
    case SoundSynth::Wave::Sine:
        return static_cast<float>(std::sin(2.0 * std::numbers::pi * phase));
    case SoundSynth::Wave::Triangle:
        return static_cast<float>(4.0 * std::abs(phase - 0.5) - 1.0);
    case SoundSynth::Wave::Square:
        return phase < 0.5 ? 1.0f : -1.0f;
    case SoundSynth::Wave::Saw:
        return static_cast<float>(2.0 * phase - 1.0);
    }
    return 0.0f;
}

}  // namespace

// A seed of 0 is replaced because xorshift can never leave 0, and the noise would be a constant.
SoundSynth::SoundSynth(double seconds, std::uint32_t seed, int sampleRate)
    : m_SampleRate(sampleRate), m_Seed(seed == 0 ? 0x9E3779B9u : seed), m_NoiseState(m_Seed) {
    if (sampleRate <= 0 || seconds <= 0.0) throw std::invalid_argument("SoundSynth: empty buffer");
    m_Length = static_cast<std::size_t>(std::lround(seconds * sampleRate));
}

// Rounds both ends from absolute times, so a note meets the next one without rounding errors
// adding up. Both are held inside the buffer: a voice that runs past the end is cut, and one
// wholly outside gets an empty range.
void SoundSynth::VoiceRange(double start, double duration, std::size_t& first, std::size_t& last) const {
    const auto clamp = [this](double seconds) {
        const double index = std::round(std::max(0.0, seconds) * m_SampleRate);
        return static_cast<std::size_t>(std::min(index, static_cast<double>(m_Length)));
    };
    first = clamp(start);
    last = clamp(start + duration);
}

// A straight rise over the attack, then a fall to about 37% of the level in each decay time; a
// decay of 0 holds the level. The result is the shared m_Envelope, overwritten by the next call.
const std::vector<float>& SoundSynth::EnvelopeCurve(const Envelope& envelope, std::size_t count) {
    // Built by running products instead of an exp per sample: start-up makes every clip.
    m_Envelope.resize(count);
    const double rate = m_SampleRate;
    const auto attackSamples = static_cast<std::size_t>(std::max(0.0f, envelope.attack) * rate);
    const double fall = envelope.decay > 0.0f ? std::exp(-1.0 / (envelope.decay * rate)) : 1.0;
    double level = 1.0;
    for (std::size_t i = 0; i < count; ++i) {
        if (i < attackSamples) {
            m_Envelope[i] = static_cast<float>(static_cast<double>(i) / static_cast<double>(attackSamples));
        } else {
            m_Envelope[i] = static_cast<float>(level);
            level *= fall;
        }
    }
    if (envelope.fadeEnd) {
        // The fade takes at most a quarter of the voice, so a 100-sample voice fades over no more
        // than 25. The last sample becomes 0, which avoids a click.
        const auto fadeSamples =
            std::min(static_cast<std::size_t>(kEndFadeSeconds * rate), std::max<std::size_t>(count / 4, 1));
        for (std::size_t i = 0; i < fadeSamples && i < count; ++i) {
            m_Envelope[count - 1 - i] *= static_cast<float>(static_cast<double>(i) / static_cast<double>(fadeSamples));
        }
    }
    return m_Envelope;
}

float SoundSynth::NextNoise() {
    // xorshift32: cheap, and the same sequence for the same seed everywhere.
    m_NoiseState ^= m_NoiseState << 13;
    m_NoiseState ^= m_NoiseState >> 17;
    m_NoiseState ^= m_NoiseState << 5;
    // Dividing the 32-bit state by 2^31 gives 0 to 2, shifted to -1 to 1.
    return static_cast<float>(m_NoiseState) / 2147483648.0f - 1.0f;
}

void SoundSynth::Tone(double start, double duration, Wave wave, float fromHz, float toHz, float amplitude,
                      Envelope envelope) {
    m_Voices.push_back({false, start, duration, wave, fromHz, toHz, amplitude, envelope});
}

void SoundSynth::Noise(double start, double duration, float fromCutoffHz, float toCutoffHz, float amplitude,
                       Envelope envelope) {
    // The wave is only a filler here; MixNoise does not read it.
    m_Voices.push_back({true, start, duration, Wave::Sine, fromCutoffHz, toCutoffHz, amplitude, envelope});
}

void SoundSynth::MixTone(const Voice& voice) {
    std::size_t first = 0;
    std::size_t last = 0;
    VoiceRange(voice.start, voice.duration, first, last);
    const std::vector<float>& level = EnvelopeCurve(voice.envelope, last - first);
    // An exponential glide is a constant ratio from one sample to the next.
    const double glide = std::pow(static_cast<double>(voice.to) / voice.from, 1.0 / (voice.duration * m_SampleRate));
    double step = static_cast<double>(voice.from) / m_SampleRate;
    double phase = 0.0;
    for (std::size_t i = first; i < last; ++i) {
        m_Mix[i] += voice.amplitude * level[i - first] * WaveAt(voice.wave, phase);
        phase += step;
        // One subtraction keeps phase below 1 as long as the frequency stays under the sample
        // rate.
        if (phase >= 1.0) phase -= 1.0;
        step *= glide;
    }
}

void SoundSynth::MixNoise(const Voice& voice) {
    std::size_t first = 0;
    std::size_t last = 0;
    VoiceRange(voice.start, voice.duration, first, last);
    const std::size_t count = last - first;
    // Drawn in advance because a looping voice runs the filter over the same noise twice.
    std::vector<float> white(count);
    for (float& sample : white) sample = NextNoise();
    // The filter follows the cutoff in short blocks; a gliding cutoff moves little within one.
    constexpr std::size_t kBlock = 16;
    // Rounds up so that a part block has its own entry: 40 samples need 3 blocks.
    std::vector<float> coefficients((count + kBlock - 1) / kBlock);
    std::vector<float> gains(coefficients.size());
    const double glide = std::pow(static_cast<double>(voice.to) / voice.from, kBlock / (voice.duration * m_SampleRate));
    double cutoff = voice.from;
    for (std::size_t block = 0; block < coefficients.size(); ++block) {
        // Keeps the cutoff below half the sample rate, whatever frequency the caller asks for.
        const double limited = std::min(cutoff, 0.45 * m_SampleRate);
        const double coefficient = 1.0 - std::exp(-2.0 * std::numbers::pi * limited / m_SampleRate);
        coefficients[block] = static_cast<float>(coefficient);
        // A one-pole low-pass keeps a/(2-a) of white noise's power; undo that.
        gains[block] = static_cast<float>(std::sqrt((2.0 - coefficient) / coefficient));
        cutoff *= glide;
    }
    float filtered = 0.0f;
    // A voice that fills a loop filters its noise once ahead, so the filter enters the loop in
    // the state it leaves it and the noise joins its own start.
    if (!voice.envelope.fadeEnd) {
        for (std::size_t i = 0; i < count; ++i) filtered += coefficients[i / kBlock] * (white[i] - filtered);
    }
    const std::vector<float>& level = EnvelopeCurve(voice.envelope, count);
    for (std::size_t i = 0; i < count; ++i) {
        filtered += coefficients[i / kBlock] * (white[i] - filtered);
        m_Mix[first + i] += voice.amplitude * level[i] * gains[i / kBlock] * filtered;
    }
}

void SoundSynth::Note(double start, double duration, int midiNote, Wave wave, float amplitude, Envelope envelope) {
    const float hz = MidiToHz(midiNote);
    Tone(start, duration, wave, hz, hz, amplitude, envelope);
}

float SoundSynth::MidiToHz(int midiNote) {
    // Note 69 is 440 Hz and 12 semitones double it, so 81 gives 880 and 57 gives 220.
    return static_cast<float>(440.0 * std::pow(2.0, (midiNote - 69) / 12.0));
}

std::shared_ptr<const SoundClip> SoundSynth::Finish(std::string name, float peak) const {
    // The lambda owns a copy of the synth, so the clip can render after the original is gone. It
    // is mutable because Render writes to its buffers.
    return std::make_shared<const SoundClip>(std::move(name), m_SampleRate, m_Length,
                                             [synth = *this, peak]() mutable { return synth.Render(peak); });
}

std::vector<std::int16_t> SoundSynth::Render(float peak) {
    m_Mix.assign(m_Length, 0.0f);
    // Restarting from the seed makes each render give the same samples. Noise voices draw from one
    // sequence in turn, so adding or reordering them changes the noise of those that follow.
    m_NoiseState = m_Seed;
    for (const Voice& voice : m_Voices) {
        if (voice.noise) {
            MixNoise(voice);
        } else {
            MixTone(voice);
        }
    }
    float loudest = 0.0f;
    for (float sample : m_Mix) loudest = std::max(loudest, std::abs(sample));
    // With a loudest sample of 1.5 and a peak of 0.9, the scale is 29490.3 / 1.5, about 19660. A
    // silent mix gets 0, which avoids dividing by zero.
    const float scale = loudest > 0.0f ? std::clamp(peak, 0.0f, 1.0f) * 32767.0f / loudest : 0.0f;
    std::vector<std::int16_t> samples(m_Mix.size());
    std::transform(m_Mix.begin(), m_Mix.end(), samples.begin(), [scale](float sample) {
        return static_cast<std::int16_t>(std::clamp(std::lround(sample * scale), -32767L, 32767L));
    });
    return samples;
}

}  // namespace arena
