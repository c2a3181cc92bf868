/*
 * Sets the clip for an impact type on the object's sound source and plays it, or does nothing when
 * the source is gone.
 */
#include "combat/hit_audio.h"

#include "platform/audio/sound_source.h"

namespace arena {

void HitAudio::PlayAudio(std::int32_t type) {
    SoundSource* source = hitAudio.Get();
    if (source == nullptr) return;
    switch (type) {
        case 1:
        case 3:
            source->clip = _hitEnemy;
            break;
        case 2:
            source->clip = _hitWall;
            break;
        case 4:
            source->clip = _hitSteel;
            break;
        case 5:
            source->clip = _hitWood;
            break;
        case 6:
            source->clip = _explosion;
            break;
        // A reused object still holds its last clip here.
        default:
            break;
    }
    source->Play();
}

}  // namespace arena
