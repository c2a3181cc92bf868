#pragma once

#include <SDL.h>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace arena {

// The keys and gamepad buttons a player steers and acts with. The arrow keys steer as well, whatever is bound,
// so a bad binding never leaves a player without a way to move.
class ControlBindings {
public:
    struct Action {
        const char* name;
        SDL_Scancode ControlBindings::*key;
    };
    // Every action with the name it is saved under.
    static const std::array<Action, 6>& Actions();

    // The actions a gamepad button does besides the stick, with the name it is saved under.
    struct PadAction {
        const char* name;
        SDL_GameControllerButton ControlBindings::*button;
    };
    static const std::array<PadAction, 2>& PadActions();

    // SDL's key names ("W", "Space", "Left Shift"), matched without regard to case.
    static std::optional<SDL_Scancode> KeyFromName(const std::string& name);
    static std::string NameOf(SDL_Scancode key);
    // SDL's gamepad button names ("a", "leftshoulder").
    static std::optional<SDL_GameControllerButton> ButtonFromName(const std::string& name);
    static std::string NameOf(SDL_GameControllerButton button);

    // The names of the actions whose key another action has too, in Actions() order.
    std::vector<std::string> SharedKeys() const;
    // The same for the gamepad buttons.
    std::vector<std::string> SharedButtons() const;

    SDL_Scancode up = SDL_SCANCODE_W;
    SDL_Scancode down = SDL_SCANCODE_S;
    SDL_Scancode left = SDL_SCANCODE_A;
    SDL_Scancode right = SDL_SCANCODE_D;
    SDL_Scancode fire = SDL_SCANCODE_SPACE;
    SDL_Scancode pick = SDL_SCANCODE_E;
    SDL_GameControllerButton padFire = SDL_CONTROLLER_BUTTON_A;
    SDL_GameControllerButton padPick = SDL_CONTROLLER_BUTTON_B;
};

}  // namespace arena
