#pragma once

#include <cstdint>
#include <vector>

#include <glm/vec3.hpp>

namespace arena {

// The built-in shapes, centred on their object's origin:
// Box 1x1x1; Sphere diameter 1; Cylinder diameter 1, height 2; Capsule diameter 1, height 2;
// Cone base diameter 1 at y = -0.5, tip at y = 0.5; Plane 1x1 in x-z facing +y.
// Ring: a flat band facing up, from radius kRingInnerRadius out to 0.5.
enum class Shape { Box, Sphere, Cylinder, Capsule, Cone, Plane, Ring };

// Triangle lists of the shapes with per-vertex normals. Every triangle is wound so that
// cross(b - a, c - a) points out of the surface.
class PrimitiveMesh {
public:
    struct Vertex {
        glm::vec3 position;
        glm::vec3 normal;
    };

    // Round shapes go around in this many segments (and from pole to pole in half as many rings).
    static constexpr int kFineSegments = 24;
    // A CPU renderer pays for every triangle: at 12 a sphere has a quarter of them, which took
    // 4-5 ms off a match frame under Xvfb.
    static constexpr int kCoarseSegments = 12;

    static constexpr float kRingInnerRadius = 0.36f;

    static PrimitiveMesh Build(Shape shape, int segments = kFineSegments);

    const std::vector<Vertex>& Vertices() const { return m_Vertices; }
    const std::vector<std::uint32_t>& Indices() const { return m_Indices; }
    // Half-size of the axis-aligned box around the shape.
    glm::vec3 Extents() const;

private:
    std::uint32_t Add(const glm::vec3& position, const glm::vec3& normal);
    void Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    void Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
    void AddBox();
    void AddRoundBody(float halfStretch);
    void AddCylinder();
    void AddCone();
    void AddPlane();
    void AddRing();

    int m_Segments = kFineSegments;
    int m_Rings = kFineSegments / 2;
    std::vector<Vertex> m_Vertices;
    std::vector<std::uint32_t> m_Indices;
};

}  // namespace arena
