#pragma once

#include <cstdint>
#include <memory>

#include "platform/core/component.h"
#include "platform/core/ref.h"

namespace arena {

class SoundClip;
class SoundSource;

// The impact-sound object that a player projectile takes from the local pool where it hits:
// it plays the clip for the kind of surface. The template gives the object back to the pool
// once the clip has played.
class HitAudio : public Component {
public:
    Ref<SoundSource> hitAudio;
    std::shared_ptr<const SoundClip> _hitEnemy;
    std::shared_ptr<const SoundClip> _hitWall;
    std::shared_ptr<const SoundClip> _hitSteel;
    std::shared_ptr<const SoundClip> _hitWood;
    std::shared_ptr<const SoundClip> _explosion;

    // 1 and 3 enemy, 2 wall, 4 steel, 5 wood, 6 explosion; any other type keeps the clip the
    // source holds. Plays from the start in every case.
    void PlayAudio(std::int32_t type);
};

}  // namespace arena
