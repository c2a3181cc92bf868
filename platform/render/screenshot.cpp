/*
 * Chooses a place and a name for a screenshot and writes it as PNG. A path is made by passing a
 * directory, such as the one from DefaultDirectory, to NextPath; the result goes to WritePng. Only
 * WritePng creates anything on disk.
 */
#include "platform/render/screenshot.h"

#include <stb_image_write.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "platform/core/persistent_store.h"

namespace arena {

std::filesystem::path Screenshot::DefaultDirectory(const std::string& application) {
    // A variable that is set but empty counts as unset.
    if (const char* pictures = std::getenv("XDG_PICTURES_DIR"); pictures != nullptr && pictures[0] != '\0') {
        return std::filesystem::path(pictures);
    }
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') {
        std::error_code error;
        const std::filesystem::path pictures = std::filesystem::path(home) / "Pictures";
        // With the error_code overload, a folder that cannot be examined gives false instead of an
        // exception, and the fallback below is used.
        if (std::filesystem::is_directory(pictures, error)) return pictures;
    }
    return PersistentStore::DefaultDirectory(application) / "screenshots";
}

std::filesystem::path Screenshot::NextPath(const std::filesystem::path& directory, const std::string& application) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // The milliseconds tell apart shots taken within the same second.
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    char name[96];
    std::snprintf(name, sizeof name, "%s-%04d%02d%02d-%02d%02d%02d-%03d.png", application.c_str(), local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(millis));
    return directory / name;
}

bool Screenshot::WritePng(const std::filesystem::path& path, const FrameImage& image) {
    if (image.width <= 0 || image.height <= 0) return false;
    // A failure to create the directory is not examined here; it shows up as a failed write below.
    std::error_code error;
    if (path.has_parent_path()) std::filesystem::create_directories(path.parent_path(), error);
    return stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4) != 0;
}

}  // namespace arena
