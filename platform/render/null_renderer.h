#pragma once

#include "platform/render/renderer.h"

namespace arena {

// Draws nothing and reads back an empty image: the renderer of headless runs.
class NullRenderer final : public Renderer {
public:
    void DrawWorld(const RenderList& /*list*/, const Screen& /*screen*/) override {}
    std::uintptr_t TextureHandle(const std::shared_ptr<const Texture>& /*texture*/) override { return 0; }
    FrameImage ReadFrame(const Screen& /*screen*/) override { return {}; }
};

}  // namespace arena
