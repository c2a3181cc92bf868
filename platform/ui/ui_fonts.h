#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace arena {

class Log;

// The GUI font baked into ImGui's atlas at a few pixel sizes, holding ASCII plus the given
// extra characters only: a CJK font with every glyph would make a huge atlas and a slow start.
class UiFonts {
public:
    static constexpr const char* kDefaultPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";
    // Overrides the font file when set.
    static constexpr const char* kPathVariable = "ARENA_UI_FONT";
    static constexpr float kBakedSizes[] = {20.0f, 40.0f};

    // Adds the fonts to the atlas and builds it. A missing or unreadable font file is logged and
    // ImGui's own ASCII font takes its place.
    UiFonts(ImFontAtlas& atlas, const std::filesystem::path& path, std::string_view extraCharacters, Log& log);

    // The baked font that draws text of this pixel size most sharply.
    ImFont* Pick(float pixelSize) const;
    bool HasCjk() const { return m_FromFile; }
    int AtlasWidth() const { return m_AtlasWidth; }
    int AtlasHeight() const { return m_AtlasHeight; }
    int GlyphCount() const;

    // The file used: the variable's value, else the given path, else the default.
    static std::filesystem::path Resolve(const std::filesystem::path& path);

private:
    std::vector<ImFont*> m_Fonts;
    ImVector<ImWchar> m_Ranges;
    bool m_FromFile = false;
    int m_AtlasWidth = 0;
    int m_AtlasHeight = 0;
};

}  // namespace arena
