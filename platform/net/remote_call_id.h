#pragma once

#include <cstdint>
#include <string_view>

namespace arena {

// A remote call's message id with the name it is known by in logs. Each game folder declares
// its calls once, in one table of these.
struct RemoteCallId {
    std::uint32_t id = 0;
    std::string_view name;

    constexpr operator std::uint32_t() const { return id; }  // NOLINT: ids travel as plain numbers
};

}  // namespace arena
