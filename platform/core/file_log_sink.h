#pragma once

#include <filesystem>
#include <fstream>

#include "platform/core/log_sink.h"

namespace arena {

// Appends timestamped lines to a file, flushed per line so a crash keeps what was logged.
class FileLogSink final : public LogSink {
public:
    explicit FileLogSink(const std::filesystem::path& path);
    bool IsOpen() const { return m_File.is_open(); }
    void Write(LogLevel level, std::string_view text) override;

private:
    std::ofstream m_File;
};

}  // namespace arena
