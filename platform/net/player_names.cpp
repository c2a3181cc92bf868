#include "platform/net/player_names.h"

#include "platform/core/utf16.h"

namespace arena {

namespace {

// Characters that draw nothing or move the text around: C0 and C1 controls, the replacement
// character left by malformed bytes, and the bidirectional embeddings, overrides and isolates.
bool Unwanted(char16_t unit) {
    return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) || unit == 0xFFFD || (unit >= 0x200B && unit <= 0x200F) ||
           (unit >= 0x202A && unit <= 0x202E) || (unit >= 0x2066 && unit <= 0x2069) || unit == 0xFEFF;
}

// The longest start of text of at most limit bytes that ends between two characters.
std::string_view CutAt(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return text;
    std::size_t length = limit;
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    return text.substr(0, length);
}

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

std::string PlayerNames::Clean(std::string_view requested) {
    std::u16string kept;
    for (const char16_t unit : Utf8ToUtf16(requested)) {
        if (!Unwanted(unit)) kept.push_back(unit);
    }
    const std::string text = Utf16ToUtf8(kept);
    return std::string(Trim(CutAt(Trim(text), kMaxBytes)));
}

const std::string& PlayerNames::Claim(ClientId clientId, std::string_view requested) {
    std::string base = Clean(requested);
    if (base.empty()) base.append("Player ").append(std::to_string(clientId));
    std::string name = base;
    for (int number = 2; Taken(name, clientId); ++number) {
        const std::string digits = std::to_string(number);
        name.assign(Trim(CutAt(base, kMaxBytes - 1 - digits.size())));
        name.append(1, ' ').append(digits);
    }
    return m_Names[clientId] = std::move(name);
}

std::string PlayerNames::Find(ClientId clientId) const {
    const auto found = m_Names.find(clientId);
    return found != m_Names.end() ? found->second : std::string();
}

bool PlayerNames::Taken(const std::string& name, ClientId except) const {
    for (const auto& [id, held] : m_Names) {
        if (id != except && held == name) return true;
    }
    return false;
}

}  // namespace arena
