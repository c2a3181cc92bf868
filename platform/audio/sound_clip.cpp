#include "platform/audio/sound_clip.h"

#include <stdexcept>
#include <utility>

namespace arena {

SoundClip::SoundClip(std::string name, int sampleRate, std::vector<std::int16_t> samples)
    : m_Name(std::move(name)), m_SampleRate(sampleRate), m_Samples(std::move(samples)) {
    if (m_SampleRate <= 0) throw std::invalid_argument("SoundClip: the sample rate must be positive");
}

}  // namespace arena
