#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/core/text_table.h"

namespace arena {

// A server the player typed: an IPv4 address or a host name, with an optional ":PORT".
struct ServerAddress {
    static constexpr TextId kMalformedText = "address.malformed"_text;
    static constexpr TextId kBadPortText = "address.bad_port"_text;

    std::string host;
    std::uint16_t port = 0;

    // Blanks around the entry are ignored; without a port, defaultPort is used. On failure,
    // error (when given) is the id of the text that tells the player what is wrong.
    static std::optional<ServerAddress> Parse(std::string_view text, std::uint16_t defaultPort,
                                              std::string* error = nullptr);
};

}  // namespace arena
