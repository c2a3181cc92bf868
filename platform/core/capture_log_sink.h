#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/log_sink.h"

namespace arena {

// Keeps every line in memory so tests can read what was logged.
class CaptureLogSink final : public LogSink {
public:
    struct Line {
        LogLevel level;
        std::string text;
    };

    void Write(LogLevel level, std::string_view text) override { lines.push_back({level, std::string(text)}); }
    int Count(std::string_view text) const;
    int Count(LogLevel level) const;
    bool Contains(std::string_view text) const { return Count(text) > 0; }
    bool ContainsSubstring(std::string_view fragment) const;
    void Clear() { lines.clear(); }

    std::vector<Line> lines;
};

}  // namespace arena
