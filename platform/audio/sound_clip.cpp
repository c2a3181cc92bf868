/*
 * Holds samples given at once, or renders them on the first call to Samples; the count is kept
 * apart, so a clip's length never waits for rendering.
 */
#include "platform/audio/sound_clip.h"

#include <stdexcept>
#include <utility>

namespace arena {

SoundClip::SoundClip(std::string name, int sampleRate, std::vector<std::int16_t> samples)
    : m_Name(std::move(name)), m_SampleRate(sampleRate), m_SampleCount(samples.size()), m_Samples(std::move(samples)) {
    if (m_SampleRate <= 0) throw std::invalid_argument("SoundClip: the sample rate must be positive");
}

SoundClip::SoundClip(std::string name, int sampleRate, std::size_t sampleCount, Render render)
    : m_Name(std::move(name)), m_SampleRate(sampleRate), m_SampleCount(sampleCount), m_Render(std::move(render)) {
    if (m_SampleRate <= 0) throw std::invalid_argument("SoundClip: the sample rate must be positive");
}

const std::vector<std::int16_t>& SoundClip::Samples() const {
    // Callers on other threads wait here for the first one; if the render throws, the next call
    // tries again.
    std::call_once(m_Once, [this] {
        if (!m_Render) return;
        m_Samples = m_Render();
        // Cuts the result, or pads it with silence, to the promised count.
        m_Samples.resize(m_SampleCount);
        m_Render = nullptr;
    });
    return m_Samples;
}

bool SoundClip::Rendered() const { return !m_Render; }

}  // namespace arena
