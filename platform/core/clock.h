#pragma once

#include <chrono>

namespace arena {

// The engine reads time only through this, so tests can drive it by hand.
class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::nanoseconds Now() const = 0;
};

}  // namespace arena
