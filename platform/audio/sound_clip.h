#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace arena {

// A mono 16-bit sound, kept in memory; a device uploads it once and shares it between sources.
// Its length is known from the start; its samples may be made only when first asked for, so an
// engine that plays silently never makes them.
class SoundClip {
public:
    using Render = std::function<std::vector<std::int16_t>()>;

    SoundClip(std::string name, int sampleRate, std::vector<std::int16_t> samples);
    // render must give sampleCount samples.
    SoundClip(std::string name, int sampleRate, std::size_t sampleCount, Render render);

    const std::string& Name() const { return m_Name; }
    int SampleRate() const { return m_SampleRate; }
    const std::vector<std::int16_t>& Samples() const;
    std::size_t SampleCount() const { return m_SampleCount; }
    // Seconds at pitch 1.
    double Length() const { return static_cast<double>(m_SampleCount) / m_SampleRate; }
    // Whether the samples have been made yet.
    bool Rendered() const;

private:
    std::string m_Name;
    int m_SampleRate;
    std::size_t m_SampleCount;
    // Engines in other threads may share a clip.
    mutable std::once_flag m_Once;
    mutable Render m_Render;
    mutable std::vector<std::int16_t> m_Samples;
};

}  // namespace arena
