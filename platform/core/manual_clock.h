#pragma once

#include "platform/core/clock.h"

namespace arena {

// Time that moves only when a test says so; whole nanoseconds keep fixed steps exact.
class ManualClock final : public Clock {
public:
    std::chrono::nanoseconds Now() const override { return m_Now; }
    void Advance(std::chrono::nanoseconds delta) { m_Now += delta; }
    void AdvanceSeconds(double seconds) {
        m_Now += std::chrono::nanoseconds(static_cast<long long>(seconds * 1e9 + 0.5));
    }

private:
    std::chrono::nanoseconds m_Now{0};
};

}  // namespace arena
