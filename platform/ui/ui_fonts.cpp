/*
 * Bakes one font file into an ImGui atlas at several sizes, limited to the characters needed, and
 * picks a size for each request. The constructor gathers glyph ranges, tries the file, and falls
 * back to ImGui's built-in font if any size fails, so Pick has fonts to choose from either way.
 */
#include "platform/ui/ui_fonts.h"

#include <cmath>
#include <cstdlib>
#include <system_error>

#include "platform/core/log.h"

namespace arena {

std::filesystem::path UiFonts::Resolve(const std::filesystem::path& path) {
    // A non-empty environment variable wins even over a path given by the caller.
    if (const char* variable = std::getenv(kPathVariable); variable != nullptr && variable[0] != '\0') {
        return std::filesystem::path(variable);
    }
    return path.empty() ? std::filesystem::path(kDefaultPath) : path;
}

UiFonts::UiFonts(ImFontAtlas& atlas, const std::filesystem::path& path, std::string_view extraCharacters, Log& log) {
    ImFontGlyphRangesBuilder builder;
    static const ImWchar kAscii[] = {0x0020, 0x007E, 0};
    builder.AddRanges(kAscii);
    if (!extraCharacters.empty()) {
        builder.AddText(extraCharacters.data(), extraCharacters.data() + extraCharacters.size());
    }
    // ImGui keeps a pointer to the ranges until the atlas is built, so they live in a member and
    // not in a local.
    builder.BuildRanges(&m_Ranges);

    const std::filesystem::path file = Resolve(path);
    std::error_code error;
    // With an error code, a failed file check returns false instead of throwing, which leads to
    // the fallback.
    if (std::filesystem::is_regular_file(file, error)) {
        for (float size : kBakedSizes) {
            ImFontConfig config;
            // CJK glyphs are dense; one sample per pixel keeps the atlas a quarter of the size
            // and text at these sizes still looks clean.
            config.OversampleH = 1;
            config.OversampleV = 1;
            config.PixelSnapH = true;
            ImFont* font = atlas.AddFontFromFileTTF(file.c_str(), size, &config, m_Ranges.Data);
            if (font == nullptr) break;
            m_Fonts.push_back(font);
        }
        // Loading is all or nothing: one missing size rejects the whole set.
        m_FromFile = m_Fonts.size() == std::size(kBakedSizes);
    }
    if (!m_FromFile) {
        log.Error("GUI font " + file.string() + " cannot be loaded; Chinese text will not show");
        // Clearing the atlas frees fonts already loaded from the file, so the list of pointers to
        // them is emptied too.
        atlas.Clear();
        m_Fonts.clear();
        for (float size : kBakedSizes) {
            ImFontConfig config;
            config.SizePixels = size;
            m_Fonts.push_back(atlas.AddFontDefault(&config));
        }
    }
    atlas.Build();
    m_AtlasWidth = atlas.TexWidth;
    m_AtlasHeight = atlas.TexHeight;
}

ImFont* UiFonts::Pick(float pixelSize) const {
    // The smallest baked size at least as large scales down cleanly; beyond the largest, the
    // largest scales up.
    for (ImFont* font : m_Fonts) {
        // The 5% tolerance lets a 20-pixel font serve a request for 21, which needs 19.95, but not
        // 22, which needs 20.9. Taking the first match relies on the sizes being in ascending
        // order.
        if (font->FontSize >= pixelSize * 0.95f) return font;
    }
    return m_Fonts.back();
}

int UiFonts::GlyphCount() const {
    int count = 0;
    // A character counts once for each baked size that holds it.
    for (const ImFont* font : m_Fonts) count += font->Glyphs.Size;
    return count;
}

}  // namespace arena
