#include "platform/net/peer_clock.h"

namespace arena {

double PeerClock::ToLocal(std::uint32_t sendTimeMs, double now) {
    const double sent = sendTimeMs / 1000.0;
    const double sample = now - sent;
    // The smallest delay seen is the best guess of the clock difference; it creeps up slowly
    // so a clock that drifts is followed, but so slowly that jitter does not move the states
    // it spaces (each creep and fall of the offset shifts where the following states play).
    if (!m_Known || sample < m_Offset) {
        m_Offset = sample;
        m_Known = true;
    } else {
        m_Offset += (sample - m_Offset) * 0.001;
    }
    return sent + m_Offset;
}

}  // namespace arena
