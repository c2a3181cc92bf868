#include "platform/core/log.h"

#include <algorithm>

namespace arena {

std::string_view LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

void Log::Write(LogLevel level, std::string_view text) {
    for (const auto& sink : m_Sinks) sink->Write(level, text);
}

void Log::AddSink(std::shared_ptr<LogSink> sink) { m_Sinks.push_back(std::move(sink)); }

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) { std::erase(m_Sinks, sink); }

}  // namespace arena
