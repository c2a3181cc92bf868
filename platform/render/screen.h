#pragma once

namespace arena {

class Engine;

// The size of the image being drawn, in pixels. Without a window it keeps the reference size,
// so projections and GUI layout still give sensible numbers on servers and in tests.
struct Screen {
    int width = 1280;
    int height = 720;

    float Aspect() const { return height > 0 ? static_cast<float>(width) / static_cast<float>(height) : 1.0f; }
    static Screen& Of(Engine& engine);
};

}  // namespace arena
