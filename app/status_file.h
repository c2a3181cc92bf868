#pragma once

#include <deque>
#include <filesystem>

#include "platform/core/engine_system.h"

namespace arena {

class Engine;

// Writes what a server operator or a test wants to see of a running game to a JSON file:
// every second and on Write(), replacing the file atomically so a reader never sees half of it.
// It also keeps the frame times of the last kFrameWindowSeconds for the file's frame_ms.
class StatusFile : public EngineSystem {
public:
    static constexpr double kFrameWindowSeconds = 10.0;

    StatusFile(Engine& engine, std::filesystem::path path) : m_Engine(engine), m_Path(std::move(path)) {}

    void AfterFrame() override;
    // False (with one error line, the first time) when the file cannot be written.
    bool Write();

private:
    Engine& m_Engine;
    std::filesystem::path m_Path;
    double m_LastWrite = -1.0;
    bool m_Reported = false;
    std::deque<float> m_FrameSeconds;
    double m_FrameWindow = 0.0;
};

}  // namespace arena
