#pragma once

#include <filesystem>
#include <string>

#include "platform/render/renderer.h"

namespace arena {

// PNG screenshots.
class Screenshot {
public:
    // The user's pictures folder ($XDG_PICTURES_DIR, else ~/Pictures when it exists), else
    // the game's folder in the user's data directory.
    static std::filesystem::path DefaultDirectory(const std::string& application);
    // A new file name in the directory, from the local date and time.
    static std::filesystem::path NextPath(const std::filesystem::path& directory, const std::string& application);
    // Creates the directory when needed; false when the file cannot be written.
    static bool WritePng(const std::filesystem::path& path, const FrameImage& image);
};

}  // namespace arena
