/*
 * Makes RGBA images with eight bits per channel from float colours. Solid relies on Framed, which
 * fills a buffer and hands it to the constructor, where size and pixel count are checked.
 */
#include "platform/render/texture.h"

#include <algorithm>
#include <stdexcept>

namespace arena {

namespace {

// Adding 0.5 rounds to the nearest step: 0.5 gives 127.5, then 128.
std::uint8_t Channel(float value) {
    return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

}  // namespace

Texture::Texture(int width, int height, std::vector<std::uint8_t> rgba)
    : m_Width(width), m_Height(height), m_Pixels(std::move(rgba)) {
    // Widening to size_t first keeps the product from overflowing int.
    if (width <= 0 || height <= 0 || m_Pixels.size() != static_cast<std::size_t>(width) * height * 4) {
        throw std::invalid_argument("texture size does not match its pixels");
    }
}

std::shared_ptr<Texture> Texture::Solid(const glm::vec4& color, int width, int height) {
    // A border width of 0 makes no pixel an edge.
    return Framed(color, color, width, height, 0);
}

std::shared_ptr<Texture> Texture::Framed(const glm::vec4& fill, const glm::vec4& border, int width, int height,
                                         int borderWidth) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // With width 10 and borderWidth 2, columns 0, 1, 8 and 9 are border. A border of half
            // the size or more leaves no fill.
            const bool edge = x < borderWidth || y < borderWidth || x >= width - borderWidth || y >= height - borderWidth;
            const glm::vec4& color = edge ? border : fill;
            std::uint8_t* pixel = &pixels[(static_cast<std::size_t>(y) * width + x) * 4];
            for (int c = 0; c < 4; ++c) pixel[c] = Channel(color[c]);
        }
    }
    return std::make_shared<Texture>(width, height, std::move(pixels));
}

}  // namespace arena
