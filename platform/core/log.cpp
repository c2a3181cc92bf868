/*
 * Passes lines to every sink, either directly or limited by key. A key's first line goes out at
 * once; later ones inside the interval are only counted, and the count is added to the next line
 * written for that key. FlushLimited must be called now and then, or held lines wait until their
 * key is used again.
 */
#include "platform/core/log.h"

#include <algorithm>
#include <chrono>

namespace arena {

namespace {
constexpr std::string_view kOverflowKey = "(other limited lines)";
}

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

// Only differences between readings are used, so the steady clock's arbitrary zero does not
// matter.
double Log::Now() const {
    if (m_Now) return m_Now();
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void Log::WriteHeld(Limited& entry, std::string_view text, double now) {
    std::string line(text);
    if (entry.held > 0) line += " (" + std::to_string(entry.held) + " more like this)";
    entry.held = 0;
    entry.lastWritten = now;
    Write(entry.level, line);
}

void Log::WriteLimited(LogLevel level, std::string_view key, std::string_view text) {
    const double now = Now();
    auto found = m_Limited.find(std::string(key));
    if (found == m_Limited.end()) {
        // Once the table is full, new keys share one overflow entry, which keeps the map from
        // growing with every new key.
        if (m_Limited.size() >= kMaxLimitedKeys) found = m_Limited.find(std::string(kOverflowKey));
        if (found == m_Limited.end()) {
            const std::string_view stored = m_Limited.size() >= kMaxLimitedKeys ? kOverflowKey : key;
            Limited& entry = m_Limited[std::string(stored)];
            entry.level = level;
            entry.lastText = text;
            WriteHeld(entry, text, now);
            return;
        }
    }
    Limited& entry = found->second;
    entry.level = level;
    // Of the lines held back only the latest text and level survive, for FlushLimited to write.
    entry.lastText = text;
    if (now - entry.lastWritten >= kLimitedIntervalSeconds) {
        WriteHeld(entry, text, now);
    } else {
        ++entry.held;
    }
}

void Log::FlushLimited() {
    const double now = Now();
    for (auto& [key, entry] : m_Limited) {
        if (entry.held > 0 && now - entry.lastWritten >= kLimitedIntervalSeconds) WriteHeld(entry, entry.lastText, now);
    }
}

void Log::AddSink(std::shared_ptr<LogSink> sink) { m_Sinks.push_back(std::move(sink)); }

void Log::RemoveSink(const std::shared_ptr<LogSink>& sink) { std::erase(m_Sinks, sink); }

}  // namespace arena
