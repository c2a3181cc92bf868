#pragma once

#include <cstdint>
#include <string_view>

namespace arena {

// A remote call's message id with the name it is known by in logs. Each game folder declares
// its calls once, in one table of these.
struct RemoteCallId {
    std::uint32_t id = 0;
    std::string_view name;
    // What the call travels as instead of its id: one byte where the id takes four. Unique among
    // the calls of the whole program (the engine's take 1 to 15, each game folder a block of its
    // own above); 0 for none, and the call then travels by its id.
    std::uint8_t code = 0;

    constexpr operator std::uint32_t() const { return id; }  // NOLINT: ids travel as plain numbers
};

}  // namespace arena
