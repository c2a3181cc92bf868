/*
 * Appends log lines to a file, each stamped in UTC, and drops them silently when the file could
 * not be opened.
 */
#include "platform/core/file_log_sink.h"

#include <chrono>
#include <ctime>

namespace arena {

FileLogSink::FileLogSink(const std::filesystem::path& path) {
    // A directory that cannot be created does not throw; it shows only in the file failing to
    // open.
    std::error_code ignored;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), ignored);
    m_File.open(path, std::ios::app);
}

void FileLogSink::Write(LogLevel level, std::string_view text) {
    if (!m_File.is_open()) return;
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // strftime stops at whole seconds, so the milliseconds are added separately: 7 becomes .007Z.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03dZ", static_cast<int>(millis));
    m_File << stamp << fraction << " [" << LogLevelName(level) << "] " << text << '\n';
    m_File.flush();
}

}  // namespace arena
