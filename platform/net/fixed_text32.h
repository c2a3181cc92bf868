#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace arena {

// A text of at most kCapacity bytes of UTF-8 held in a fixed 32-byte record, as replicated
// values carry it. Longer input is cut at the last whole character that fits.
class FixedText32 {
public:
    static constexpr std::size_t kCapacity = 29;

    FixedText32() = default;
    FixedText32(std::string_view text);  // NOLINT: converts like the text it holds
    FixedText32(const char* text) : FixedText32(std::string_view(text)) {}

    std::string_view View() const { return std::string_view(m_Bytes.data(), m_Length); }
    std::string ToString() const { return std::string(View()); }
    std::size_t Length() const { return m_Length; }
    bool Empty() const { return m_Length == 0; }

    friend bool operator==(const FixedText32& a, const FixedText32& b) { return a.View() == b.View(); }

private:
    std::array<char, kCapacity> m_Bytes{};
    std::uint8_t m_Length = 0;
};

}  // namespace arena
