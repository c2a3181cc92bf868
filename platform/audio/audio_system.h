#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <cstddef>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/audio/sound_clip.h"
#include "platform/audio/sound_source.h"
#include "platform/core/engine_system.h"

namespace arena {

class Engine;

// Sound output of one engine. It synthesises the engine's SoundLibrary at start-up, opens an
// OpenAL device and plays every SoundSource's clip on it. Headless, or when no device opens,
// it plays silently: sources keep their play state on game time all the same.
class AudioSystem final : public EngineSystem {
public:
    // Silent is for headless runs: no device is opened at all.
    enum class Output { Device, Silent };

    // deviceName picks an OpenAL device; empty is the default device.
    explicit AudioSystem(Engine& engine, Output output = Output::Device, const std::string& deviceName = {});
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;
    ~AudioSystem() override;

    bool HasDevice() const { return m_Context != nullptr; }
    // The opened device's name; empty when silent.
    const std::string& DeviceName() const { return m_DeviceName; }
    // Sources whose clip plays on game time.
    std::size_t PlayingSources() const { return m_Voices.size(); }
    // Device voices that are producing sound now; 0 when silent.
    int DeviceVoicesPlaying() const;

    // The player's volumes, 0..1 (clamped), in effect at once on every voice: the master one
    // is the listener's gain, a channel's multiplies its sources' own volume.
    void SetMasterVolume(float volume);
    void SetVolume(SoundSource::Channel channel, float volume);
    float MasterVolume() const { return m_MasterVolume; }
    float Volume(SoundSource::Channel channel) const { return m_ChannelVolumes[static_cast<std::size_t>(channel)]; }
    // What the device is set to now: the listener's gain, and a playing source's voice gain;
    // none when silent or the source has no voice.
    std::optional<float> DeviceMasterGain() const;
    std::optional<float> DeviceGain(const SoundSource& source) const;

    void AfterFrame() override;

private:
    friend class SoundSource;
    void OnPlay(SoundSource& source);
    void OnStop(SoundSource& source);

    void OpenDevice(const std::string& deviceName);
    bool MakeCurrent() const;
    ALuint BufferFor(const std::shared_ptr<const SoundClip>& clip);
    void ApplySettings(const SoundSource& source, ALuint voice) const;

    struct Buffer {
        std::shared_ptr<const SoundClip> clip;  // keeps the clip's address from being reused
        ALuint id = 0;
    };

    ALCdevice* m_Device = nullptr;
    ALCcontext* m_Context = nullptr;
    std::string m_DeviceName;
    std::unordered_map<const SoundClip*, Buffer> m_Buffers;
    // Every playing source, with its device voice (0 when silent or out of voices).
    std::unordered_map<SoundSource*, ALuint> m_Voices;
    float m_MasterVolume = 1.0f;
    std::array<float, 2> m_ChannelVolumes{1.0f, 1.0f};
};

}  // namespace arena
