#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace arena {

// Replaces a whole file so that a crash leaves either the old or the new content, never a
// torn file: the text goes to a temporary file beside it, is synced, and is renamed over it.
class AtomicFile {
public:
    // An empty error code on success; on failure the temporary file is removed.
    static std::error_code Write(const std::filesystem::path& path, std::string_view text);
};

}  // namespace arena
