#pragma once

#include <SDL.h>

#include <array>
#include <optional>
#include <string>

namespace arena {

// The keys a player steers and acts with. The arrow keys steer as well, whatever is bound,
// so a bad binding never leaves a player without a way to move.
class ControlBindings {
public:
    struct Action {
        const char* name;
        SDL_Scancode ControlBindings::*key;
    };
    // Every action with the name it is saved under.
    static const std::array<Action, 6>& Actions();

    // SDL's key names ("W", "Space", "Left Shift"), matched without regard to case.
    static std::optional<SDL_Scancode> KeyFromName(const std::string& name);
    static std::string NameOf(SDL_Scancode key);

    SDL_Scancode up = SDL_SCANCODE_W;
    SDL_Scancode down = SDL_SCANCODE_S;
    SDL_Scancode left = SDL_SCANCODE_A;
    SDL_Scancode right = SDL_SCANCODE_D;
    SDL_Scancode fire = SDL_SCANCODE_SPACE;
    SDL_Scancode pick = SDL_SCANCODE_E;
};

}  // namespace arena
