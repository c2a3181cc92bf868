/*
 * Defines the severities of a log line and the interface that receives each written line.
 */
#pragma once

#include <string_view>

namespace arena {

enum class LogLevel { Info, Warning, Error };

std::string_view LogLevelName(LogLevel level);

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void Write(LogLevel level, std::string_view text) = 0;
};

}  // namespace arena
