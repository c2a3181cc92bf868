/*
 * Keeps one table, m_Voices, of the sources now playing and drives OpenAL from it. A source enters
 * through OnPlay and leaves through OnStop, with or without a device; AfterFrame moves the sources
 * along on game time and then copies their current settings to their voices. Voices play from
 * buffers that BufferFor makes once per clip and shares. BufferFor and ApplySettings rely on their
 * callers having made this engine's context current.
 */
#include "platform/audio/audio_system.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "platform/audio/sound_library.h"
#include "platform/audio/sound_source.h"
#include "platform/core/engine.h"

namespace arena {

AudioSystem::AudioSystem(Engine& engine, Output output, const std::string& deviceName) {
    const auto started = std::chrono::steady_clock::now();
    // Fetching the library renders no samples, so the time logged leaves rendering out; with a
    // device open, that happens in the upload loop below.
    const SoundLibrary& library = engine.PerEngine<SoundLibrary>();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - started;
    char line[96];
    std::snprintf(line, sizeof line, "Audio: %zu clips ready in %.1f ms", library.All().size(), took.count());
    engine.GetLog().Info(line);

    if (output == Output::Silent) {
        engine.GetLog().Info("Audio: headless, sounds are silent");
        return;
    }
    OpenDevice(deviceName);
    if (!HasDevice()) {
        engine.GetLog().Info("Audio: no sound device, sounds are silent");
        return;
    }
    engine.GetLog().Info("Audio: device \"" + m_DeviceName + "\"");
    // Upload every clip now, so a first play does not stall a frame.
    for (const auto& clip : library.All()) BufferFor(clip);
}

AudioSystem::~AudioSystem() {
    if (!HasDevice()) return;
    MakeCurrent();
    // Voices go before buffers, since OpenAL refuses to delete a buffer still attached to a
    // source. The context must likewise be gone before its device can close.
    for (const auto& [source, voice] : m_Voices) {
        if (voice != 0) alDeleteSources(1, &voice);
    }
    for (const auto& [clip, buffer] : m_Buffers) {
        if (buffer.id != 0) alDeleteBuffers(1, &buffer.id);
    }
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_Context);
    alcCloseDevice(m_Device);
}

// Leaves both pointers set or both null, so HasDevice, which looks at the context alone, speaks
// for the pair.
void AudioSystem::OpenDevice(const std::string& deviceName) {
    m_Device = alcOpenDevice(deviceName.empty() ? nullptr : deviceName.c_str());
    if (m_Device == nullptr) return;
    m_Context = alcCreateContext(m_Device, nullptr);
    if (m_Context == nullptr || !MakeCurrent()) {
        if (m_Context != nullptr) alcDestroyContext(m_Context);
        m_Context = nullptr;
        alcCloseDevice(m_Device);
        m_Device = nullptr;
        return;
    }
    const ALCchar* name = alcGetString(m_Device, ALC_DEVICE_SPECIFIER);
    m_DeviceName = name != nullptr ? name : "";
}

bool AudioSystem::MakeCurrent() const {
    // The current context is process-wide; several engines in one process each have their own.
    if (alcGetCurrentContext() == m_Context) return true;
    return alcMakeContextCurrent(m_Context) == ALC_TRUE;
}

ALuint AudioSystem::BufferFor(const std::shared_ptr<const SoundClip>& clip) {
    auto found = m_Buffers.find(clip.get());
    if (found != m_Buffers.end()) return found->second.id;
    ALuint id = 0;
    // OpenAL holds an error until it is read, so an old one is cleared here; otherwise it would be
    // blamed on the next call.
    alGetError();
    alGenBuffers(1, &id);
    if (alGetError() == AL_NO_ERROR) {
        const auto& samples = clip->Samples();
        alBufferData(id, AL_FORMAT_MONO16, samples.data(), static_cast<ALsizei>(samples.size() * sizeof(samples[0])),
                     clip->SampleRate());
        if (alGetError() != AL_NO_ERROR) {
            alDeleteBuffers(1, &id);
            id = 0;
        }
    } else {
        id = 0;
    }
    // A failure is stored too, as id 0, so a clip the device refused is not tried again at each
    // play.
    m_Buffers.emplace(clip.get(), Buffer{clip, id});
    return id;
}

// Master volume is left out because the listener's gain already multiplies the voices. A source at
// 0.5 on a channel at 0.8 gets gain 0.4.
void AudioSystem::ApplySettings(const SoundSource& source, ALuint voice) const {
    alSourcef(voice, AL_GAIN, std::clamp(source.volume, 0.0f, 1.0f) * Volume(source.channel));
    alSourcef(voice, AL_PITCH, source.EffectivePitch());
    alSourcei(voice, AL_LOOPING, source.loop ? AL_TRUE : AL_FALSE);
}

void AudioSystem::OnPlay(SoundSource& source) {
    // Entered before the device is checked, so a silent source is still advanced by AfterFrame; a
    // new entry starts at 0. The reference stays good because nothing below changes m_Voices.
    ALuint& voice = m_Voices[&source];
    if (!HasDevice() || !MakeCurrent()) return;
    const ALuint buffer = BufferFor(source.m_PlayingClip);
    if (buffer == 0) return;
    if (voice == 0) {
        alGetError();
        alGenSources(1, &voice);
        // Out of device voices: this one plays silently, on game time like the rest.
        if (alGetError() != AL_NO_ERROR) {
            voice = 0;
            return;
        }
        // Sound is not placed in the world: every source is heard at the listener.
        alSourcei(voice, AL_SOURCE_RELATIVE, AL_TRUE);
    }
    // A replay reuses its voice, which must be stopped first: OpenAL rejects a new buffer on a
    // playing or paused source.
    alSourceStop(voice);
    alSourcei(voice, AL_BUFFER, static_cast<ALint>(buffer));
    ApplySettings(source, voice);
    alSourcePlay(voice);
}

void AudioSystem::OnStop(SoundSource& source) {
    const auto found = m_Voices.find(&source);
    if (found == m_Voices.end()) return;
    const ALuint voice = found->second;
    m_Voices.erase(found);
    if (voice != 0 && MakeCurrent()) {
        alSourceStop(voice);
        alDeleteSources(1, &voice);
    }
}

void AudioSystem::AfterFrame() {
    // Stop and Advance can erase from m_Voices through OnStop, which would break a loop running
    // over the map itself, so its keys are copied first.
    std::vector<SoundSource*> sources;
    sources.reserve(m_Voices.size());
    for (const auto& [source, voice] : m_Voices) sources.push_back(source);
    for (SoundSource* source : sources) {
        if (!source->IsActiveAndEnabled()) {
            source->Stop();
            continue;
        }
        // Stops, and so drops out of m_Voices, once its clip has run out on game time.
        source->Advance();
    }
    // Volume, pitch and loop are plain fields that can change without a call to this class, so
    // they are sent again each frame.
    if (!HasDevice() || m_Voices.empty() || !MakeCurrent()) return;
    for (const auto& [source, voice] : m_Voices) {
        if (voice != 0) ApplySettings(*source, voice);
    }
}

void AudioSystem::SetMasterVolume(float volume) {
    m_MasterVolume = std::clamp(volume, 0.0f, 1.0f);
    if (HasDevice() && MakeCurrent()) alListenerf(AL_GAIN, m_MasterVolume);
}

void AudioSystem::SetVolume(SoundSource::Channel channel, float volume) {
    m_ChannelVolumes[static_cast<std::size_t>(channel)] = std::clamp(volume, 0.0f, 1.0f);
    if (!HasDevice() || !MakeCurrent()) return;
    for (const auto& [source, voice] : m_Voices) {
        if (voice != 0 && source->channel == channel) ApplySettings(*source, voice);
    }
}

std::optional<float> AudioSystem::DeviceMasterGain() const {
    if (!HasDevice() || !MakeCurrent()) return std::nullopt;
    ALfloat gain = 0.0f;
    alGetListenerf(AL_GAIN, &gain);
    return gain;
}

std::optional<float> AudioSystem::DeviceGain(const SoundSource& source) const {
    // The cast only matches the map's key type; nothing is written through it. A nonzero voice
    // implies a device, since OnPlay makes voices only with one.
    const auto found = m_Voices.find(const_cast<SoundSource*>(&source));
    if (found == m_Voices.end() || found->second == 0 || !MakeCurrent()) return std::nullopt;
    ALfloat gain = 0.0f;
    alGetSourcef(found->second, AL_GAIN, &gain);
    return gain;
}

// Asks the device rather than the table: a voice may have run out in real time while its source
// still plays on game time.
int AudioSystem::DeviceVoicesPlaying() const {
    if (!HasDevice() || !MakeCurrent()) return 0;
    int playing = 0;
    for (const auto& [source, voice] : m_Voices) {
        if (voice == 0) continue;
        ALint state = AL_STOPPED;
        alGetSourcei(voice, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING) ++playing;
    }
    return playing;
}

}  // namespace arena
