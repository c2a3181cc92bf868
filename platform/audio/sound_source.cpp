/*
 * Tracks a clip's play position on game time: m_Position is where the clip was at time m_Since,
 * and queries add the time passed since then times the pitch. Play and Stop change this state and
 * report to the AudioSystem if the engine has one, and that system calls Advance once a frame.
 */
#include "platform/audio/sound_source.h"

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_system.h"
#include "platform/core/engine.h"

namespace arena {

float SoundSource::EffectivePitch() const { return std::max(pitch, kMinPitch); }

double SoundSource::Now() const { return GetEngine().GetTime().time; }

void SoundSource::Play() {
    if (!clip || clip->SampleCount() == 0 || !IsActiveAndEnabled()) return;
    m_Playing = true;
    m_PlayingClip = clip;
    m_Position = 0.0;
    m_Since = Now();
    if (auto* system = GetEngine().GetSystem<AudioSystem>()) system->OnPlay(*this);
}

void SoundSource::Stop() {
    if (!m_Playing) return;
    m_Playing = false;
    m_PlayingClip.reset();
    if (auto* system = GetEngine().GetSystem<AudioSystem>()) system->OnStop(*this);
}

double SoundSource::PlaybackPosition() const {
    if (!IsPlaying()) return 0.0;
    const double position = m_Position + (Now() - m_Since) * EffectivePitch();
    return loop ? std::fmod(position, m_PlayingClip->Length()) : position;
}

bool SoundSource::IsPlaying() const {
    // Replacing clip ends playback at once here; the next Advance then calls Stop to release the
    // voice.
    if (!m_Playing || clip != m_PlayingClip || !IsActiveAndEnabled()) return false;
    if (loop) return true;
    return m_Position + (Now() - m_Since) * EffectivePitch() < m_PlayingClip->Length();
}

void SoundSource::Advance() {
    if (!m_Playing) return;
    if (!IsPlaying()) {
        Stop();
        return;
    }
    const double now = Now();
    // Banks the time so far at the current pitch, so a later pitch change does not rescale it: 0.5
    // s at pitch 2 adds 1 s.
    m_Position += (now - m_Since) * EffectivePitch();
    m_Since = now;
    if (loop) m_Position = std::fmod(m_Position, m_PlayingClip->Length());
}

// The AudioSystem holds a plain pointer to a playing source, and Stop removes it.
void SoundSource::OnDestroyed() { Stop(); }

}  // namespace arena
