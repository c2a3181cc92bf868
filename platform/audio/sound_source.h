#pragma once

#include <memory>

#include "platform/audio/sound_clip.h"
#include "platform/core/component.h"

namespace arena {

// Plays one clip at a time. Play state runs on game time whether or not a sound device is
// open, so game logic that asks IsPlaying behaves the same on a headless server. The engine's
// AudioSystem renders the sound on the device, carries pitch changes forward frame by frame
// and stops sources whose object is deactivated.
class SoundSource : public Component {
public:
    // Pitch is a playback speed; below this it is treated as this, since a clip must end.
    static constexpr float kMinPitch = 0.01f;

    // Which of the output's volumes this source's sound goes through besides the master one.
    enum class Channel { Effects, Music };

    std::shared_ptr<const SoundClip> clip;
    float volume = 1.0f;  // 0..1
    Channel channel = Channel::Effects;
    float pitch = 1.0f;   // at 2 the clip plays an octave up, in half its length
    bool loop = false;

    // From the start of clip, also when already playing. Does nothing without a clip or on an
    // inactive source.
    void Play();
    void Stop();
    // A clip plays for its length divided by pitch; a looping one until stopped. Setting another
    // clip or deactivating the source ends playback.
    bool IsPlaying() const;
    // Seconds into the clip at pitch 1.
    double PlaybackPosition() const;

    void OnDestroyed() override;

private:
    friend class AudioSystem;
    float EffectivePitch() const;
    double Now() const;
    // Moves the play position to now at the current pitch and ends a finished one-shot.
    void Advance();

    bool m_Playing = false;
    std::shared_ptr<const SoundClip> m_PlayingClip;
    double m_Position = 0.0;  // seconds into the clip at game time m_Since
    double m_Since = 0.0;
};

}  // namespace arena
