/*
 * A clock on steady time, so changes to the system's date never move it.
 */
#pragma once

#include "platform/core/clock.h"

namespace arena {

class RealClock final : public Clock {
public:
    std::chrono::nanoseconds Now() const override;

private:
    std::chrono::steady_clock::time_point m_Origin = std::chrono::steady_clock::now();
};

}  // namespace arena
