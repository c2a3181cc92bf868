#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace arena::testing_support {

// The code points of well-formed UTF-8 text, for tests that compare glyph sets.
inline std::u32string CodePoints(std::string_view text) {
    std::u32string out;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t value = length == 1 ? lead : lead & (0x3F >> (length - 1));
        for (int k = 1; k < length; ++k) value = (value << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        out += value;
        i += static_cast<std::size_t>(length);
    }
    return out;
}

}  // namespace arena::testing_support
