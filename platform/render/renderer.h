#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace arena {

struct RenderList;
struct Screen;
class Texture;

// Pixels read back from the frame, RGBA rows from the top.
struct FrameImage {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
};

// Draws the world. The GPU renderer needs a current GL context; the null renderer draws
// nothing, for servers and tests.
class Renderer {
public:
    virtual ~Renderer() = default;
    virtual void DrawWorld(const RenderList& list, const Screen& screen) = 0;
    // The GPU name of a texture for GUI drawing, uploaded on first use; 0 without a GPU.
    virtual std::uintptr_t TextureHandle(const std::shared_ptr<const Texture>& texture) = 0;
    // The finished frame as it stands now (before it is shown).
    virtual FrameImage ReadFrame(const Screen& screen) = 0;
    // The world's share of the screen's width and height from the next frame on; a renderer
    // without pixels of its own ignores it.
    virtual void SetRenderScale(float /*scale*/) {}
    virtual float RenderScale() const { return 1.0f; }
};

}  // namespace arena
