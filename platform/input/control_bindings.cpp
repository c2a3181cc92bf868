/*
 * Ties action names to the ControlBindings fields that hold their keys and buttons, so that one
 * loop can look for bindings used twice. It also converts between SDL codes and names, giving no
 * value for an unknown name.
 */
#include "platform/input/control_bindings.h"

namespace arena {

// The entries point to members, not to one object's fields, so a single static table serves every
// instance and the returned reference stays valid.
const std::array<ControlBindings::Action, 6>& ControlBindings::Actions() {
    static constexpr std::array<Action, 6> kActions = {{{"up", &ControlBindings::up},
                                                        {"down", &ControlBindings::down},
                                                        {"left", &ControlBindings::left},
                                                        {"right", &ControlBindings::right},
                                                        {"fire", &ControlBindings::fire},
                                                        {"pick", &ControlBindings::pick}}};
    return kActions;
}

const std::array<ControlBindings::PadAction, 2>& ControlBindings::PadActions() {
    static constexpr std::array<PadAction, 2> kActions = {{{"fire", &ControlBindings::padFire},
                                                           {"pick", &ControlBindings::padPick}}};
    return kActions;
}

namespace {

// Compares each action with the whole list, itself included, so holders is at least 1 and only a
// count above 1 means sharing. With up and fire both on W, both names are returned.
template <class Actions, class Binding>
std::vector<std::string> Shared(const ControlBindings& bindings, const Actions& actions, Binding binding) {
    std::vector<std::string> shared;
    for (const auto& action : actions) {
        int holders = 0;
        for (const auto& other : actions) holders += bindings.*binding(other) == bindings.*binding(action) ? 1 : 0;
        if (holders > 1) shared.emplace_back(action.name);
    }
    return shared;
}

}  // namespace

std::vector<std::string> ControlBindings::SharedKeys() const {
    return Shared(*this, Actions(), [](const Action& action) { return action.key; });
}

std::vector<std::string> ControlBindings::SharedButtons() const {
    return Shared(*this, PadActions(), [](const PadAction& action) { return action.button; });
}

std::optional<SDL_GameControllerButton> ControlBindings::ButtonFromName(const std::string& name) {
    const SDL_GameControllerButton button = SDL_GameControllerGetButtonFromString(name.c_str());
    // SDL's invalid marker becomes an empty optional, so callers cannot store it as a binding by
    // mistake.
    if (button == SDL_CONTROLLER_BUTTON_INVALID) return std::nullopt;
    return button;
}

std::string ControlBindings::NameOf(SDL_GameControllerButton button) {
    const char* name = SDL_GameControllerGetStringForButton(button);
    // SDL returns null for a button without a name, and a std::string must not be built from null.
    return name != nullptr ? name : "";
}

std::optional<SDL_Scancode> ControlBindings::KeyFromName(const std::string& name) {
    const SDL_Scancode key = SDL_GetScancodeFromName(name.c_str());
    if (key == SDL_SCANCODE_UNKNOWN) return std::nullopt;
    return key;
}

std::string ControlBindings::NameOf(SDL_Scancode key) {
    // Needs no null check: SDL returns an empty string for a key without a name.
    return SDL_GetScancodeName(key);
}

}  // namespace arena
