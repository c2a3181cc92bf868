#pragma once

#include <cstdint>

namespace arena {

// Maps a sender's clock onto ours, so transform states are spaced as they were sent.
class PeerClock {
public:
    // Our time for a state the sender stamped with sendTimeMs, received now.
    double ToLocal(std::uint32_t sendTimeMs, double now);

private:
    bool m_Known = false;
    double m_Offset = 0.0;
};

}  // namespace arena
