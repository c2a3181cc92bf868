#pragma once

#include <atomic>
#include <cstddef>

namespace arena {

// A small dense number per type, the same for every engine in the process, so a lookup by type
// is an index instead of a hash of the type's name.
class TypeSlot {
public:
    template <class T>
    static std::size_t Of() {
        static const std::size_t slot = s_Next.fetch_add(1, std::memory_order_relaxed);
        return slot;
    }

private:
    static inline std::atomic<std::size_t> s_Next{0};
};

}  // namespace arena
