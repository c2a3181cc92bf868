/*
 * Picks the root folder of the game data and reads whole files below it. Locate goes through its
 * candidates in order, and ReadWholeFile reports a failure in its result instead of throwing.
 */
#include "platform/core/data_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace arena {

namespace {
std::filesystem::path ExecutableDirectory() {
    std::error_code error;
    // The link names the running binary whatever the working directory is; if it cannot be read,
    // Locate skips the places near it.
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

bool HasData(const std::filesystem::path& candidate) {
    std::error_code error;
    return std::filesystem::is_directory(candidate / "TextData", error);
}
}  // namespace

std::filesystem::path DataFolder::Locate(const std::filesystem::path& overrideRoot) {
    // An override is taken unchecked, so a wrong one shows only when a file is read.
    if (!overrideRoot.empty()) return overrideRoot;
    // For /opt/x/bin/arena the candidates are /opt/x/bin/data, /opt/x/data and /opt/x/share/arena.
    const std::filesystem::path exe = ExecutableDirectory();
    if (!exe.empty()) {
        // Beside a build, or in an installed prefix (bin/arena, share/arena/).
        for (const auto& candidate : {exe / "data", exe.parent_path() / "data", exe.parent_path() / "share" / "arena"}) {
            if (HasData(candidate)) return candidate;
        }
    }
#ifdef ARENA_SOURCE_DATA_DIR
    return ARENA_SOURCE_DATA_DIR;
#else
    return "data";
#endif
}

std::filesystem::path DataFolder::FullPath(const std::string& relativePath) const {
    // The game names files with a leading "/": append, never replace the root.
    return std::filesystem::path(m_Root.string() + relativePath);
}

DataFolder::ReadResult DataFolder::ReadWholeFile(const std::string& relativePath) const {
    const std::filesystem::path path = FullPath(relativePath);
    std::ifstream in(path, std::ios::binary);
    if (!in) return {std::nullopt, path.string() + ": " + std::strerror(errno)};
    std::stringstream text;
    text << in.rdbuf();
    // An empty file sets the fail bit of text, not the bad bit of in, so it gives an empty string
    // and no error.
    if (in.bad()) return {std::nullopt, path.string() + ": read failed"};
    return {text.str(), {}};
}

}  // namespace arena
