#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/log_sink.h"

namespace arena {

// The information and error log; every line goes to every sink.
//
// Lines that outside input can cause (a refused remote call, a discovery flood) go through
// the limited writers: the first line of a key is written at once, later ones at most once a
// second, each carrying the count of those held back since; FlushLimited writes the count of
// a key that went quiet. A peer flooding the server so costs it a line a second, not a line a
// message.
class Log {
public:
    static constexpr double kLimitedIntervalSeconds = 1.0;
    // Keys are the code's own names; past this many the rest share one, so memory stays bounded.
    static constexpr std::size_t kMaxLimitedKeys = 256;

    void Info(std::string_view text) { Write(LogLevel::Info, text); }
    void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
    void Error(std::string_view text) { Write(LogLevel::Error, text); }
    void Write(LogLevel level, std::string_view text);

    void ErrorLimited(std::string_view key, std::string_view text) { WriteLimited(LogLevel::Error, key, text); }
    void WarningLimited(std::string_view key, std::string_view text) { WriteLimited(LogLevel::Warning, key, text); }
    void WriteLimited(LogLevel level, std::string_view key, std::string_view text);
    // Writes "<last text> (N more like this)" for every key whose second has passed with lines held back.
    void FlushLimited();
    // Seconds on a steady clock; tests put a clock of their own in.
    void SetTimeSource(std::function<double()> now) { m_Now = std::move(now); }

    void AddSink(std::shared_ptr<LogSink> sink);
    void RemoveSink(const std::shared_ptr<LogSink>& sink);

private:
    struct Limited {
        LogLevel level = LogLevel::Error;
        double lastWritten = 0.0;
        std::uint64_t held = 0;
        std::string lastText;
    };

    double Now() const;
    void WriteHeld(Limited& entry, std::string_view text, double now);

    std::vector<std::shared_ptr<LogSink>> m_Sinks;
    std::unordered_map<std::string, Limited> m_Limited;
    std::function<double()> m_Now;
};

}  // namespace arena
