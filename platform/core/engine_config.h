#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/core/clock.h"

namespace arena {

struct EngineConfig {
    std::unique_ptr<Clock> clock;       // real time when empty
    std::uint32_t seed = 0;
    std::filesystem::path dataRoot;     // read-only data folder
    std::filesystem::path prefsDirectory;  // persistent store; the user's data directory when empty
    // False: the store keeps its map in memory only and never touches a file.
    bool persistentStore = true;
    // False for an engine nobody watches (a dedicated server, a bot): no presentation step runs.
    bool presentation = true;
};

}  // namespace arena
