#pragma once

#include <deque>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/core/background_file_writer.h"
#include "platform/core/engine_system.h"

namespace arena {

class Engine;

// Writes what a server operator or a test wants to see of a running game to a JSON file:
// every second and on Write(), replacing the file atomically so a reader never sees half of it.
// The second-by-second writes go to a thread of their own, so no frame waits for the disk; the
// last one is written before the file's writer goes.
// It also keeps the frame times of the last kFrameWindowSeconds for the file's frame_ms.
class StatusFile : public EngineSystem {
public:
    static constexpr double kFrameWindowSeconds = 10.0;

    StatusFile(Engine& engine, std::filesystem::path path)
        : m_Engine(engine), m_Path(std::move(path)), m_Writer(m_Path) {}

    void AfterFrame() override;
    // Writes the status now and waits until it is on disk. False (with one error line, the
    // first time) when the file cannot be written.
    bool Write();

private:
    std::string Text() const;
    void Report(std::error_code error);

    Engine& m_Engine;
    std::filesystem::path m_Path;
    BackgroundFileWriter m_Writer;
    double m_LastWrite = -1.0;
    bool m_Reported = false;
    std::deque<float> m_FrameSeconds;
    double m_FrameWindow = 0.0;
};

}  // namespace arena
