#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "platform/core/log_sink.h"

namespace arena {

// The information and error log; every line goes to every sink.
class Log {
public:
    void Info(std::string_view text) { Write(LogLevel::Info, text); }
    void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    void Error(std::string_view text) { Write(LogLevel::Error, text); }
    void Write(LogLevel level, std::string_view text);

    void AddSink(std::shared_ptr<LogSink> sink);
    void RemoveSink(const std::shared_ptr<LogSink>& sink);

private:
    std::vector<std::shared_ptr<LogSink>> m_Sinks;
};

}  // namespace arena
