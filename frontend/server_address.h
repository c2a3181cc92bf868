#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace arena {

// A server the player typed: an IPv4 address or a host name, with an optional ":PORT".
struct ServerAddress {
    static constexpr const char* kMalformedText = "地址格式不对，应为 地址 或 地址:端口";
    static constexpr const char* kBadPortText = "端口应为1到65535之间的数字";

    std::string host;
    std::uint16_t port = 0;

    // Blanks around the entry are ignored; without a port, defaultPort is used. On failure,
    // error (when given) says in the player's words what is wrong.
    static std::optional<ServerAddress> Parse(std::string_view text, std::uint16_t defaultPort,
                                              std::string* error = nullptr);
};

}  // namespace arena
