#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/audio/sound_clip.h"
#include "platform/core/engine_system.h"

namespace arena {

class Engine;
class SoundSource;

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
};

}  // namespace arena
