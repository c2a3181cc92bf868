#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arena {

// A mono 16-bit sound, kept in memory; a device uploads it once and shares it between sources.
class SoundClip {
public:
    SoundClip(std::string name, int sampleRate, std::vector<std::int16_t> samples);

    const std::string& Name() const { return m_Name; }
    int SampleRate() const { return m_SampleRate; }
    const std::vector<std::int16_t>& Samples() const { return m_Samples; }
    // Seconds at pitch 1.
    double Length() const { return static_cast<double>(m_Samples.size()) / m_SampleRate; }

private:
    std::string m_Name;
    int m_SampleRate;
    std::vector<std::int16_t> m_Samples;
};

}  // namespace arena
