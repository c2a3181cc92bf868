#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/audio/sound_clip.h"

namespace arena {

// Every clip the game plays, synthesised when the library is made (one per engine, through
// Engine::PerEngine<SoundLibrary>()). footsteps and missileFlight are made of whole cycles and
// steps, so a looping source repeats them without a seam.
class SoundLibrary {
public:
    SoundLibrary();

    std::shared_ptr<const SoundClip> fire;
    std::shared_ptr<const SoundClip> pick;
    std::shared_ptr<const SoundClip> prize;
    std::shared_ptr<const SoundClip> score;
    std::shared_ptr<const SoundClip> die;
    std::shared_ptr<const SoundClip> damage;
    std::shared_ptr<const SoundClip> footsteps;
    std::shared_ptr<const SoundClip> missileFlight;
    std::shared_ptr<const SoundClip> hitEnemy;
    std::shared_ptr<const SoundClip> hitWall;
    std::shared_ptr<const SoundClip> hitSteel;
    std::shared_ptr<const SoundClip> hitWood;
    std::shared_ptr<const SoundClip> explosion;
    std::shared_ptr<const SoundClip> prizeAppear;
    std::shared_ptr<const SoundClip> crystalAlarm;
    std::shared_ptr<const SoundClip> musicMatchStart;
    std::shared_ptr<const SoundClip> musicGameOver;
    std::shared_ptr<const SoundClip> musicLevelCleared;

    std::vector<std::shared_ptr<const SoundClip>> All() const;
    // The clip of that name, or null.
    std::shared_ptr<const SoundClip> Find(std::string_view name) const;
};

}  // namespace arena
