/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, replacing malformed input with
 * U+FFFD rather than failing. Utf8ToUtf16 decodes through DecodeUtf8 and splits large code points
 * into surrogate pairs; Utf16ToUtf8 joins pairs and encodes through AppendUtf8.
 */
#include "platform/core/utf16.h"

namespace arena {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Decodes one code point at text[at], advancing at; rejects overlong forms and surrogates.
char32_t DecodeUtf8(std::string_view text, std::size_t& at) {
    // The caller must ensure at is inside the text. The lead byte is consumed even when it is
    // invalid, which guarantees that the calling loop ends.
    const auto lead = static_cast<unsigned char>(text[at++]);
    if (lead < 0x80) return lead;
    int length;
    char32_t point;
    char32_t minimum;
    if ((lead & 0xE0) == 0xC0) {
        length = 1, point = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 2, point = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 3, point = lead & 0x07, minimum = 0x10000;
    } else {
        return kReplacement;
    }
    for (int i = 0; i < length; ++i) {
        // The offending byte is not consumed, so it starts the next code point: C3 41 gives U+FFFD
        // followed by "A".
        if (at >= text.size() || !IsContinuation(static_cast<unsigned char>(text[at]))) return kReplacement;
        point = (point << 6) | (static_cast<unsigned char>(text[at++]) & 0x3F);
    }
    // The minimum catches overlong forms: C0 80 decodes to 0, below the 0x80 a two-byte form must
    // reach.
    if (point < minimum || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return kReplacement;
    return point;
}

void AppendUtf8(std::string& out, char32_t point) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

}  // namespace

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    // Enough for any input, since no byte yields more than one unit: four bytes make at most a
    // pair or four replacements.
    out.reserve(text.size());
    std::size_t at = 0;
    while (at < text.size()) {
        const char32_t point = DecodeUtf8(text, at);
        if (point < 0x10000) {
            out.push_back(static_cast<char16_t>(point));
        } else {
            // U+1F600 leaves offset 0xF600, whose upper ten bits give D83D and lower ten DE00.
            const char32_t offset = point - 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (offset >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (offset & 0x3FF)));
        }
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at];
        if (unit >= 0xD800 && unit <= 0xDBFF && at + 1 < text.size() && text[at + 1] >= 0xDC00 &&
            text[at + 1] <= 0xDFFF) {
            const char32_t high = unit - 0xD800;
            // The increment consumes the low surrogate, so the loop does not meet it again as a
            // lone one.
            const char32_t low = text[++at] - 0xDC00;
            AppendUtf8(out, 0x10000 + ((high << 10) | low));
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendUtf8(out, kReplacement);
        } else {
            AppendUtf8(out, unit);
        }
    }
    return out;
}

}  // namespace arena
