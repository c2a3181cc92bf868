#include "platform/net/fixed_text32.h"

#include <algorithm>

namespace arena {

FixedText32::FixedText32(std::string_view text) {
    std::size_t length = std::min(text.size(), kCapacity);
    // Never split a multi-byte character: back up over continuation bytes.
    if (length < text.size()) {
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    std::copy_n(text.data(), length, m_Bytes.data());
    m_Length = static_cast<std::uint8_t>(length);
}

}  // namespace arena
