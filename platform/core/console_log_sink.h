#pragma once

#include <string>

#include "platform/core/log_sink.h"

namespace arena {

// Information lines to stdout, warnings and errors to stderr, each with an optional prefix
// naming the peer.
class ConsoleLogSink final : public LogSink {
public:
    explicit ConsoleLogSink(std::string prefix = {}) : m_Prefix(std::move(prefix)) {}
    void Write(LogLevel level, std::string_view text) override;

private:
    std::string m_Prefix;
};

}  // namespace arena
