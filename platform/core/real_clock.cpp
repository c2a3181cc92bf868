/*
 * Gives the time elapsed since the clock was constructed, in nanoseconds.
 */
#include "platform/core/real_clock.h"

namespace arena {

std::chrono::nanoseconds RealClock::Now() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - m_Origin);
}

}  // namespace arena
