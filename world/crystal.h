#pragma once

#include <cstdint>

#include "platform/net/net_component.h"

namespace arena {

// A crystal; projectiles read its kind. Shattering kind 1 ends the match.
class Crystal : public NetComponent {
public:
    static constexpr const char* kNetworkTypeName = "Crystal";

    std::int32_t type = 0;
};

}  // namespace arena
