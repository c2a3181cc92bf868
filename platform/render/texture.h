#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <glm/vec4.hpp>

namespace arena {

// An RGBA image in memory, rows from the top. The renderer uploads it on first use; the
// pixels stay here so servers and tests can hold textures without a GPU.
class Texture {
public:
    Texture(int width, int height, std::vector<std::uint8_t> rgba);

    // A texture of one colour.
    static std::shared_ptr<Texture> Solid(const glm::vec4& color, int width = 4, int height = 4);
    // A filled rectangle with a border, as GUI bars and panels use.
    static std::shared_ptr<Texture> Framed(const glm::vec4& fill, const glm::vec4& border, int width, int height,
                                           int borderWidth);

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    const std::vector<std::uint8_t>& Pixels() const { return m_Pixels; }

private:
    int m_Width;
    int m_Height;
    std::vector<std::uint8_t> m_Pixels;
};

}  // namespace arena
