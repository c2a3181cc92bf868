/*
 * Builds each built-in shape as a vertex list plus triangle indices. Build settles the segment and
 * ring counts, then runs one shape method, which appends vertices through Add and passes the
 * returned indices to Triangle or Quad. Triangle reads positions and normals back from m_Vertices,
 * so a vertex must be added before a triangle names it. Because Triangle also drops collapsed
 * triangles and settles the winding, the shape methods need only supply right normals, not a right
 * corner order.
 */
#include "platform/render/primitive_mesh.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

namespace arena {

namespace {
constexpr float kPi = 3.14159265358979f;
}  // namespace

// Rounds segments down to a multiple of four and never goes below 4: 10 becomes 8, and 7 or less
// becomes 4.
PrimitiveMesh PrimitiveMesh::Build(Shape shape, int segments) {
    PrimitiveMesh mesh;
    // A multiple of four puts vertices on both horizontal axes, so the extents stay exact.
    mesh.m_Segments = std::max(4, segments / 4 * 4);
    // Even, because the segment count is a multiple of four, so ring m_Rings / 2 lies exactly on
    // the equator.
    mesh.m_Rings = mesh.m_Segments / 2;
    switch (shape) {
        case Shape::Box: mesh.AddBox(); break;
        case Shape::Sphere: mesh.AddRoundBody(0.0f); break;
        // A stretch of 0.5 plus the radius of 0.5 reaches y = 1 and y = -1, the capsule's height
        // of 2.
        case Shape::Capsule: mesh.AddRoundBody(0.5f); break;
        case Shape::Cylinder: mesh.AddCylinder(); break;
        case Shape::Cone: mesh.AddCone(); break;
        case Shape::Plane: mesh.AddPlane(); break;
        case Shape::Ring: mesh.AddRing(); break;
    }
    return mesh;
}

// Takes the largest absolute coordinate on each axis, which is the half-size only because the
// shapes are centred on the origin. A mesh without vertices gives zero.
glm::vec3 PrimitiveMesh::Extents() const {
    glm::vec3 extents(0.0f);
    for (const Vertex& vertex : m_Vertices) extents = glm::max(extents, glm::abs(vertex.position));
    return extents;
}

// Equal positions are not merged: faces that meet at a hard edge need the same point with
// different normals.
std::uint32_t PrimitiveMesh::Add(const glm::vec3& position, const glm::vec3& normal) {
    m_Vertices.push_back({position, normal});
    return static_cast<std::uint32_t>(m_Vertices.size() - 1);
}

void PrimitiveMesh::Triangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const glm::vec3& pa = m_Vertices[a].position;
    const glm::vec3& pb = m_Vertices[b].position;
    const glm::vec3& pc = m_Vertices[c].position;
    const glm::vec3 facing = glm::cross(pb - pa, pc - pa);
    // The cross product is twice the triangle's area, so this drops areas below 5e-7. An exact
    // test for zero would miss the lower pole, where the float sine of kPi is tiny but not zero.
    if (glm::dot(facing, facing) < 1e-12f) return;  // collapsed at a pole
    // Left unnormalized, since only the sign of the dot product below matters.
    const glm::vec3 outward = m_Vertices[a].normal + m_Vertices[b].normal + m_Vertices[c].normal;
    // One rule for every shape: wind by the surface normal, whatever order the caller used.
    if (glm::dot(facing, outward) < 0.0f) std::swap(b, c);
    m_Indices.insert(m_Indices.end(), {a, b, c});
}

// Corners must go around the outline, in either direction, because the split runs from a to c.
// Each half is tested by itself, so at a pole one half can drop out while the other stays.
void PrimitiveMesh::Quad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    Triangle(a, b, c);
    Triangle(a, c, d);
}

void PrimitiveMesh::AddBox() {
    const glm::vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // Each face gets its own four vertices, which keeps its normal flat up to the edges. For n =
    // (0, 1, 0), u is (1, 0, 0) and v is (0, 0, -1), so corner a is (-0.5, 0.5, 0.5).
    for (const glm::vec3& n : normals) {
        // Two axes across the face.
        const glm::vec3 u = std::abs(n.y) > 0.5f ? glm::vec3(1, 0, 0) : glm::vec3(0, 1, 0);
        const glm::vec3 v = glm::cross(n, u);
        const glm::vec3 centre = n * 0.5f;
        const std::uint32_t a = Add(centre - u * 0.5f - v * 0.5f, n);
        const std::uint32_t b = Add(centre + u * 0.5f - v * 0.5f, n);
        const std::uint32_t c = Add(centre + u * 0.5f + v * 0.5f, n);
        const std::uint32_t d = Add(centre - u * 0.5f + v * 0.5f, n);
        Quad(a, b, c, d);
    }
}

// A sphere of radius 0.5 whose two halves are pulled apart by halfStretch along y: a sphere at
// 0, a capsule (with a cylinder between the halves) above 0.
void PrimitiveMesh::AddRoundBody(float halfStretch) {
    const std::uint32_t first = static_cast<std::uint32_t>(m_Vertices.size());
    // The equator ring appears twice, once for each half, so the halves can separate.
    const int rings = m_Rings + 1;
    for (int ring = 0; ring <= rings; ++ring) {
        // With 12 rings, rings 0 to 6 take steps 0 to 6, ring 7 repeats step 6, and ring 13 ends
        // at step 12, the lower pole.
        const int latitudeStep = ring <= m_Rings / 2 ? ring : ring - 1;
        const float theta = kPi * static_cast<float>(latitudeStep) / static_cast<float>(m_Rings);
        const float shift = ring <= m_Rings / 2 ? halfStretch : -halfStretch;
        // The last column repeats the first position at a full turn, so the quads below can use a
        // + 1 without wrapping around.
        for (int segment = 0; segment <= m_Segments; ++segment) {
            const float phi = 2.0f * kPi * static_cast<float>(segment) / static_cast<float>(m_Segments);
            const glm::vec3 normal(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
            Add(normal * 0.5f + glm::vec3(0.0f, shift, 0.0f), normal);
        }
    }
    const std::uint32_t stride = m_Segments + 1;
    for (int ring = 0; ring < rings; ++ring) {
        for (int segment = 0; segment < m_Segments; ++segment) {
            const std::uint32_t a = first + static_cast<std::uint32_t>(ring) * stride + static_cast<std::uint32_t>(segment);
            const std::uint32_t b = a + 1;
            const std::uint32_t c = a + stride + 1;
            const std::uint32_t d = a + stride;
            // In a capsule this same band joins the equator at y = 0.5 to its copy at y = -0.5 and
            // forms the straight wall.
            if (halfStretch == 0.0f && ring == m_Rings / 2) continue;  // the doubled equator of a sphere
            Quad(a, b, c, d);
        }
    }
}

void PrimitiveMesh::AddCylinder() {
    for (int segment = 0; segment < m_Segments; ++segment) {
        const float phi0 = 2.0f * kPi * static_cast<float>(segment) / static_cast<float>(m_Segments);
        const float phi1 = 2.0f * kPi * static_cast<float>(segment + 1) / static_cast<float>(m_Segments);
        const glm::vec3 n0(std::cos(phi0), 0.0f, std::sin(phi0));
        const glm::vec3 n1(std::cos(phi1), 0.0f, std::sin(phi1));
        const std::uint32_t a = Add(n0 * 0.5f + glm::vec3(0, -1, 0), n0);
        const std::uint32_t b = Add(n1 * 0.5f + glm::vec3(0, -1, 0), n1);
        const std::uint32_t c = Add(n1 * 0.5f + glm::vec3(0, 1, 0), n1);
        const std::uint32_t d = Add(n0 * 0.5f + glm::vec3(0, 1, 0), n0);
        Quad(a, b, c, d);
        // The caps add vertices of their own with vertical normals, so the rim stays sharp while
        // the wall's radial normals shade smoothly.
        for (float y : {-1.0f, 1.0f}) {
            const glm::vec3 up(0.0f, y, 0.0f);
            // The order in which the three Add calls run is unspecified. That is harmless, as each
            // returns its own vertex's index and Triangle settles the winding.
            Triangle(Add(up, up), Add(n0 * 0.5f + up, up), Add(n1 * 0.5f + up, up));
        }
    }
}

void PrimitiveMesh::AddCone() {
    // The side normal leans up by the slope: radius 0.5 over height 1.
    const float slope = 0.5f;
    for (int segment = 0; segment < m_Segments; ++segment) {
        const float phi0 = 2.0f * kPi * static_cast<float>(segment) / static_cast<float>(m_Segments);
        const float phi1 = 2.0f * kPi * static_cast<float>(segment + 1) / static_cast<float>(m_Segments);
        const float phiMid = 0.5f * (phi0 + phi1);
        const glm::vec3 r0(std::cos(phi0), 0.0f, std::sin(phi0));
        const glm::vec3 r1(std::cos(phi1), 0.0f, std::sin(phi1));
        const glm::vec3 rMid(std::cos(phiMid), 0.0f, std::sin(phiMid));
        // The side runs from radius 0.5 at the base to 0 at the tip, direction (-0.5, 1) in radius
        // and height; its dot product with (1, 0.5) is 0, so this normal is perpendicular to it.
        auto sideNormal = [slope](const glm::vec3& radial) { return glm::normalize(radial + glm::vec3(0, slope, 0)); };
        const glm::vec3 base(0.0f, -0.5f, 0.0f);
        // The tip is added once per segment with the normal of the segment's middle, because no
        // single normal suits all sides there.
        Triangle(Add(r0 * 0.5f + base, sideNormal(r0)), Add(r1 * 0.5f + base, sideNormal(r1)),
                 Add(glm::vec3(0.0f, 0.5f, 0.0f), sideNormal(rMid)));
        const glm::vec3 down(0.0f, -1.0f, 0.0f);
        Triangle(Add(base, down), Add(r0 * 0.5f + base, down), Add(r1 * 0.5f + base, down));
    }
}

void PrimitiveMesh::AddPlane() {
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    // Only the upper side exists; seen from below, the triangles are back faces.
    Quad(Add({-0.5f, 0.0f, -0.5f}, up), Add({0.5f, 0.0f, -0.5f}, up), Add({0.5f, 0.0f, 0.5f}, up),
         Add({-0.5f, 0.0f, 0.5f}, up));
}

void PrimitiveMesh::AddRing() {
    const glm::vec3 up(0.0f, 1.0f, 0.0f);
    // Twice the segments of the round bodies: a thin band shows its corners sooner.
    const int segments = 2 * m_Segments;
    for (int segment = 0; segment < segments; ++segment) {
        const float phi0 = 2.0f * kPi * static_cast<float>(segment) / static_cast<float>(segments);
        const float phi1 = 2.0f * kPi * static_cast<float>(segment + 1) / static_cast<float>(segments);
        const glm::vec3 r0(std::cos(phi0), 0.0f, std::sin(phi0));
        const glm::vec3 r1(std::cos(phi1), 0.0f, std::sin(phi1));
        Quad(Add(r0 * kRingInnerRadius, up), Add(r0 * 0.5f, up), Add(r1 * 0.5f, up), Add(r1 * kRingInnerRadius, up));
    }
}

}  // namespace arena
