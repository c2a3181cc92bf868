#pragma once

#include <array>
#include <cstdint>

namespace arena {

// What the runtime has sent, received and thrown away since it was created.
struct NetworkStats {
    std::uint64_t transformBatchesSent = 0;
    std::uint64_t transformBatchesReceived = 0;
    std::uint64_t transformEntriesSent = 0;
    std::uint64_t transformEntriesReceived = 0;
    std::uint64_t droppedMessages = 0;
    // Calls from clients for objects despawned while the call was on its way; not errors.
    std::uint64_t callsForDespawnedObjects = 0;
    // Transforms that overtook, on their unreliable channel, the reliable messages that
    // establish the session; the next ones carry the same motion. Not errors either.
    std::uint64_t earlyTransformBatches = 0;
    // The messages this peer has handed to its transport and their bytes (the kind byte on,
    // bundle framing and ENet's headers off), by the number of their kind.
    static constexpr std::size_t kKindSlots = 16;
    std::array<std::uint64_t, kKindSlots> messagesSentByKind{};
    std::array<std::uint64_t, kKindSlots> bytesSentByKind{};
};

}  // namespace arena
