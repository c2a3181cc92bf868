/*
 * Turns typed text into a host and port by checking its form alone; no name is looked up. Parse
 * trims the entry, splits it at the first colon, and checks the host before the port, so a bad
 * host is the error reported when both are wrong.
 */
#include "frontend/server_address.h"

#include <charconv>

namespace arena {

namespace {

std::string_view Trim(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // Blank input becomes an empty host, which WellFormedHost rejects.
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool Alphanumeric(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Dot-separated labels of letters, digits and inner hyphens: host names and dotted IPv4 alike.
bool WellFormedHost(std::string_view host) {
    // 253 and 63 are the DNS length limits for a name and a label.
    if (host.empty() || host.size() > 253) return false;
    std::size_t start = 0;
    // The <= catches a trailing dot: for "a." start reaches 2, the size, and the empty label there
    // fails. For "ab" start becomes 3 and the loop ends.
    while (start <= host.size()) {
        const std::size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view label = host.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || !Alphanumeric(label.front()) || !Alphanumeric(label.back())) {
            return false;
        }
        for (const char c : label) {
            if (!Alphanumeric(c) && c != '-') return false;
        }
        start = dot + 1;
    }
    return true;
}

std::optional<ServerAddress> Fail(std::string* error, TextId text) {
    if (error != nullptr) *error = text.id;
    return std::nullopt;
}

}  // namespace

std::optional<ServerAddress> ServerAddress::Parse(std::string_view text, std::uint16_t defaultPort, std::string* error) {
    const std::string_view entry = Trim(text);
    const std::size_t colon = entry.find(':');
    const std::string_view host = entry.substr(0, colon);
    if (!WellFormedHost(host)) return Fail(error, kMalformedText);
    ServerAddress address{std::string(host), defaultPort};
    if (colon == std::string_view::npos) return address;
    const std::string_view digits = entry.substr(colon + 1);
    unsigned value = 0;
    const auto [end, failure] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The end check refuses leftovers such as "80x", which from_chars would accept as 80.
    if (digits.empty() || failure != std::errc() || end != digits.data() + digits.size()) {
        // A second colon, as in "a:1:2", makes the whole address malformed rather than the port
        // bad.
        return Fail(error, digits.find(':') != std::string_view::npos ? kMalformedText : kBadPortText);
    }
    // 70000 fits in value and is refused here, before the cast could wrap it to 4464.
    if (value < 1 || value > 65535) return Fail(error, kBadPortText);
    address.port = static_cast<std::uint16_t>(value);
    return address;
}

}  // namespace arena
