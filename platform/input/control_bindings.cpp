#include "platform/input/control_bindings.h"

namespace arena {

const std::array<ControlBindings::Action, 6>& ControlBindings::Actions() {
    static constexpr std::array<Action, 6> kActions = {{{"up", &ControlBindings::up},
                                                        {"down", &ControlBindings::down},
                                                        {"left", &ControlBindings::left},
                                                        {"right", &ControlBindings::right},
                                                        {"fire", &ControlBindings::fire},
                                                        {"pick", &ControlBindings::pick}}};
    return kActions;
}

std::optional<SDL_Scancode> ControlBindings::KeyFromName(const std::string& name) {
    const SDL_Scancode key = SDL_GetScancodeFromName(name.c_str());
    if (key == SDL_SCANCODE_UNKNOWN) return std::nullopt;
    return key;
}

std::string ControlBindings::NameOf(SDL_Scancode key) {
    return SDL_GetScancodeName(key);
}

}  // namespace arena
