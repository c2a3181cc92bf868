/*
 * Prints each message as one line and flushes it at once, so it is not left in a buffer.
 */
#include "platform/core/console_log_sink.h"

#include <cstdio>

namespace arena {

void ConsoleLogSink::Write(LogLevel level, std::string_view text) {
    std::FILE* stream = level == LogLevel::Info ? stdout : stderr;
    // The length is passed along because a string_view need not end in a zero byte.
    std::fprintf(stream, "%s[%s] %.*s\n", m_Prefix.c_str(), LogLevelName(level).data(), static_cast<int>(text.size()),
                 text.data());
    std::fflush(stream);
}

}  // namespace arena
