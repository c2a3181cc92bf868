#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <system_error>

namespace arena {

// Replaces a whole file so that a crash leaves either the old or the new content, never a
// torn file: the text goes to a temporary file beside it, is synced, and is renamed over it.
// Every write has a temporary file of its own, so writers in several processes never meet in one.
class AtomicFile {
public:
    // Makes the new content from the current one (empty when there is no file yet).
    using Compose = std::function<std::string(const std::string& current)>;

    // An empty error code on success; on failure the temporary file is removed.
    static std::error_code Write(const std::filesystem::path& path, std::string_view text);
    // Reads, composes and writes while holding a lock on the file's folder that every Update of
    // every process takes, so no update is lost to another made at the same time.
    static std::error_code Update(const std::filesystem::path& path, const Compose& compose);
};

}  // namespace arena
