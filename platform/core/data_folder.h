#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace arena {

// The read-only folder of game data (the level catalogue).
class DataFolder {
public:
    struct ReadResult {
        std::optional<std::string> text;
        std::string error;  // why text is empty
    };

    explicit DataFolder(std::filesystem::path root = {}) : m_Root(std::move(root)) {}

    // The --data option when given, else data/ next to the executable or its parent, else an
    // installed prefix's share/arena/, else the source tree's data/.
    static std::filesystem::path Locate(const std::filesystem::path& overrideRoot);

    const std::filesystem::path& Root() const { return m_Root; }
    void SetRoot(std::filesystem::path root) { m_Root = std::move(root); }
    // relativePath begins with "/", as the game names its files.
    std::filesystem::path FullPath(const std::string& relativePath) const;
    ReadResult ReadWholeFile(const std::string& relativePath) const;

private:
    std::filesystem::path m_Root;
};

}  // namespace arena
