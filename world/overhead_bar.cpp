/*
 * Places a name and a health bar over a world point and records them in the GUI pass. The
 * constructor projects the point and fixes one scale and one alpha for the whole label. StackClear
 * may then lift the label off those already placed this frame, and it must run before the draw
 * calls, which read the lift through Anchor. Without a main camera nothing is set up and the other
 * steps return at once.
 */
#include "world/overhead_bar.h"

#include <algorithm>
#include <array>
#include <vector>

#include "platform/core/engine.h"
#include "platform/render/camera.h"
#include "platform/ui/canvas.h"
#include "platform/ui/gui_pass.h"

namespace arena {

namespace {

// What the labels and bars drawn so far in this frame's GUI pass cover.
struct OverheadLayout {
    // No frame has this number, so the first use starts a fresh list.
    long long frame = -1;
    std::vector<GuiRect> taken;
};

// Strict comparisons: rectangles that merely share an edge do not overlap.
bool Overlap(const GuiRect& a, const GuiRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

}  // namespace

OverheadBar::OverheadBar(Engine& engine, const glm::vec3& worldPosition) {
    const Camera* camera = Camera::Main(engine);
    if (camera == nullptr) return;
    const glm::vec3 point = camera->WorldToScreenPoint(worldPosition);
    m_Point = glm::vec2(point.x, point.y);
    m_Engine = &engine;
    m_Gui = &GuiPass::Of(engine);

    // Beyond the full-size distance the label shrinks as the object's image does.
    const float distance = std::max(point.z, kFullSizeDistance);
    // Held between the two distances, so the shrink factor is 1 up close and stops falling at the
    // far limit.
    const float far = std::min(distance, kFarthestDistance);
    const float shrink = kFullSizeDistance / far;
    const float canvas = Canvas(m_Gui->ScreenWidth(), m_Gui->ScreenHeight()).Scale();
    // The minimum applies after window and distance are combined, so neither can make the name
    // unreadable.
    m_Scale = std::max(canvas * shrink, kSmallestNameFontSize / kNameFontSize);
    // Runs from 0 at the full-size distance to 1 at the farthest, taking alpha from 1 to
    // kFarthestAlpha.
    const float depth = (far - kFullSizeDistance) / (kFarthestDistance - kFullSizeDistance);
    m_Alpha = 1.0f + depth * (kFarthestAlpha - 1.0f);
}

float OverheadBar::NameWidth(std::string_view name, float fontSize) {
    // Latin letters average about half the font size; every other script's take a full square.
    float width = 0.0f;
    // Counts UTF-8 characters by their first bytes; continuation bytes add nothing. At size 30,
    // "Player 0" is 8 × 16.5 = 132 wide and "小明", six bytes, is 60.
    for (const char byte : name) {
        const auto unit = static_cast<unsigned char>(byte);
        if (unit < 0x80) width += 0.55f * fontSize;
        else if ((unit & 0xC0) != 0x80) width += fontSize;
    }
    return width;
}

// Labels placed earlier in the frame keep their position and later ones move up. Call it once per
// label and frame, as a second call would collide with the label's own recorded rectangles.
void OverheadBar::StackClear(const glm::vec2& nameOffset, std::string_view name, const glm::vec2& barOffset,
                             const Frame& frame) {
    if (!Visible()) return;
    OverheadLayout& layout = m_Engine->PerEngine<OverheadLayout>();
    const long long now = m_Engine->GetTime().frameCount;
    if (layout.frame != now) {
        layout.frame = now;
        layout.taken.clear();
    }
    const glm::vec2 nameAt = Anchor(nameOffset);
    const glm::vec2 barAt = Anchor(barOffset);
    const float s = m_Scale;
    // Uses the estimated text width, not the wider label box, so that empty space beside a short
    // name pushes nobody away.
    std::array<GuiRect, 2> parts{GuiRect{nameAt.x, nameAt.y, NameWidth(name, kNameFontSize * s), kNameHeight * s},
                                 GuiRect{barAt.x + frame.corner.x * s, barAt.y + frame.corner.y * s, frame.width * s,
                                         kFrameHeight * s}};
    // Each round clears the lowest of what is in the way; a few neighbours need a few rounds.
    for (std::size_t round = 0; round <= layout.taken.size(); ++round) {
        float raise = 0.0f;
        float bottom = 0.0f;
        // Name and bar rise together, so the raise is measured from the lower edge of the pair.
        // With that edge at 100 and an obstacle's top at 90, it is 10 plus kStackGap.
        for (const GuiRect& part : parts) bottom = std::max(bottom, part.y + part.height);
        for (const GuiRect& other : layout.taken) {
            for (const GuiRect& part : parts) {
                if (Overlap(part, other)) raise = std::max(raise, bottom - (other.y - kStackGap));
            }
        }
        if (raise <= 0.0f) break;
        m_Lift += raise;
        // Parts only ever move up, so a cleared rectangle is not met again and the number of
        // rounds is bounded by the list.
        for (GuiRect& part : parts) part.y -= raise;
    }
    layout.taken.insert(layout.taken.end(), parts.begin(), parts.end());
}

// Flips y from the screen's upward count to the GUI's downward one. The lift is already in pixels,
// so it is not scaled.
glm::vec2 OverheadBar::Anchor(const glm::vec2& offset) const {
    return {m_Point.x + offset.x * m_Scale, m_Gui->ScreenHeight() - (m_Point.y + offset.y * m_Scale) - m_Lift};
}

void OverheadBar::DrawName(const glm::vec2& offset, std::string_view name, const glm::vec4& colour) const {
    if (!Visible()) return;
    const glm::vec2 at = Anchor(offset);
    TextStyle style;
    style.fontSize = kNameFontSize * m_Scale;
    style.color = glm::vec4(glm::vec3(colour), colour.a * m_Alpha);
    m_Gui->Label(GuiRect{at.x, at.y, kNameWidth * m_Scale, kNameHeight * m_Scale}, name, style);
}

void OverheadBar::DrawHealth(const glm::vec2& offset, const Frame& frame, std::int32_t health,
                             const std::shared_ptr<const Texture>& frameTexture,
                             const std::shared_ptr<const Texture>& fillTexture) const {
    if (!Visible()) return;
    const glm::vec2 at = Anchor(offset);
    const float s = m_Scale;
    // The inner corner is found first, so the fill sits exactly one (scaled) pixel inside the frame.
    const glm::vec2 corner = at + frame.corner * s;
    const glm::vec2 inner = corner + glm::vec2(s);
    const auto faded = [this](const glm::vec4& tint) { return glm::vec4(glm::vec3(tint), tint.a * m_Alpha); };
    m_Gui->SetColor(faded(kFrameTint));
    m_Gui->DrawTexture(GuiRect{corner.x, corner.y, frame.width * s, kFrameHeight * s}, frameTexture);
    // The tint is state of the GUI pass and stays set after this function returns.
    m_Gui->SetColor(faded(kFillTint));
    m_Gui->DrawTexture(
        GuiRect{inner.x, inner.y, static_cast<float>(health) * kPixelsPerHealth * s, kFillHeight * s}, fillTexture);
}

}  // namespace arena
