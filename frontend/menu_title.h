#pragma once

#include <cstdint>

namespace arena {

// The start menu's panels, one value each; the top of the menu's stack names the one showing.
enum class MenuTitle : std::int32_t { Main = 1, Multi = 2, RoomList = 3 };

}  // namespace arena
