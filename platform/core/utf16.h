#pragma once

#include <string>
#include <string_view>

namespace arena {

// Text travels on the wire as UTF-16 code units; the game keeps it as UTF-8. Malformed input
// (bad UTF-8 bytes, lone surrogates) becomes U+FFFD instead of failing, because it comes from
// outside and must never stop the reader.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace arena
