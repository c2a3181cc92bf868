/*
 * Refills lazily: no timer runs, and each call works out the tokens from the time passed since the
 * last Take.
 */
#include "platform/net/rate_allowance.h"

#include <algorithm>

namespace arena {

double RateAllowance::Refilled(double now) const {
    return std::min(m_Burst, m_Tokens + std::max(0.0, now - m_Updated) * m_Rate);
}

bool RateAllowance::Take(double now, double cost) {
    m_Tokens = Refilled(now);
    // A reading older than the last must not move the mark back, or the same seconds would refill
    // twice.
    m_Updated = std::max(m_Updated, now);
    if (m_Tokens < cost) return false;
    m_Tokens -= cost;
    return true;
}

bool RateAllowance::Full(double now) const { return Refilled(now) >= m_Burst; }

}  // namespace arena
