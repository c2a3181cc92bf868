#pragma once

#include <cstdint>

namespace arena {

// Never reused within one engine, so a stale id never names a newer object.
using ObjectId = std::uint64_t;
constexpr ObjectId kNoObject = 0;

}  // namespace arena
