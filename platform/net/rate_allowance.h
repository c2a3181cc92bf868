#pragma once

namespace arena {

// A token bucket: what a sender may still spend now, refilled at a steady rate up to a burst.
// Time is whatever clock the owner reads, in seconds.
class RateAllowance {
public:
    RateAllowance() = default;
    RateAllowance(double perSecond, double burst, double now) : m_Rate(perSecond), m_Burst(burst), m_Tokens(burst), m_Updated(now) {}

    // Takes cost from the allowance; false, taking nothing, when not that much is left.
    bool Take(double now, double cost = 1.0);
    // True when the allowance has refilled to its burst by now, so forgetting it loses nothing.
    bool Full(double now) const;

private:
    double Refilled(double now) const;

    double m_Rate = 0.0;
    double m_Burst = 0.0;
    double m_Tokens = 0.0;
    double m_Updated = 0.0;
};

}  // namespace arena
