/*
 * Builds meshes of the basic shapes at a fine and a coarse segment count and checks them triangle
 * by triangle. Winding, stored normals and the direction away from the centre must agree, so that
 * a face is neither inside out nor lit from the wrong side. A separate test compares index counts
 * to see that coarse round meshes are really cheaper.
 */
#include "platform/render/primitive_mesh.h"

#include <gtest/gtest.h>

#include <cmath>

#include <glm/geometric.hpp>

namespace arena {
namespace {

// extents is what PrimitiveMesh::Extents has to return; name only labels failures.
struct ShapeCase {
    Shape shape;
    const char* name;
    glm::vec3 extents;
};

class PrimitiveMeshTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(PrimitiveMeshTest, HasItsDocumentedSizeAndFacesOutwardsAtEveryDetail) {
    for (const int segments : {PrimitiveMesh::kFineSegments, PrimitiveMesh::kCoarseSegments}) {
        SCOPED_TRACE(segments);
        const PrimitiveMesh mesh = PrimitiveMesh::Build(GetParam().shape, segments);
        ASSERT_FALSE(mesh.Indices().empty());
        // The loop below reads the indices in threes, one triangle at a time.
        ASSERT_EQ(mesh.Indices().size() % 3, 0u);
        const glm::vec3 extents = mesh.Extents();
        EXPECT_NEAR(extents.x, GetParam().extents.x, 1e-4f) << GetParam().name;
        EXPECT_NEAR(extents.y, GetParam().extents.y, 1e-4f) << GetParam().name;
        EXPECT_NEAR(extents.z, GetParam().extents.z, 1e-4f) << GetParam().name;
        for (std::size_t i = 0; i < mesh.Indices().size(); i += 3) {
            const auto& a = mesh.Vertices()[mesh.Indices()[i]];
            const auto& b = mesh.Vertices()[mesh.Indices()[i + 1]];
            const auto& c = mesh.Vertices()[mesh.Indices()[i + 2]];
            // The winding sets the sign: (0,0,0), (0,0,1), (1,0,0) gives (0,1,0), and swapping the
            // last two gives (0,-1,0).
            const glm::vec3 facing = glm::cross(b.position - a.position, c.position - a.position);
            // Strictly above zero also rules out triangles without area, whose cross product is
            // zero.
            ASSERT_GT(glm::dot(facing, a.normal + b.normal + c.normal), 0.0f) << GetParam().name << " triangle " << i / 3;
            // The shapes are convex around their centre, so every face also points away from it
            // (the plane's and the ring's one face points up).
            const glm::vec3 centroid = (a.position + b.position + c.position) / 3.0f;
            const bool flat = GetParam().shape == Shape::Plane || GetParam().shape == Shape::Ring;
            // The centroid of a flat shape lies in the shape's own plane, at right angles to the
            // facing, so it could not tell up from down.
            const glm::vec3 away = flat ? glm::vec3(0, 1, 0) : centroid;
            // A ring has a hole: nothing lies nearer its centre than the inner radius.
            if (GetParam().shape == Shape::Ring) {
                ASSERT_GE(glm::length(a.position), PrimitiveMesh::kRingInnerRadius - 1e-4f);
            }
            ASSERT_GT(glm::dot(facing, away), 0.0f) << GetParam().name << " triangle " << i / 3;
            ASSERT_NEAR(glm::length(a.normal), 1.0f, 1e-4f);
        }
    }
}

TEST(PrimitiveMeshDetailTest, CoarseRoundShapesHaveAQuarterOfTheTriangles) {
    for (const Shape shape : {Shape::Sphere, Shape::Capsule}) {
        const auto fine = PrimitiveMesh::Build(shape, PrimitiveMesh::kFineSegments).Indices().size();
        const auto coarse = PrimitiveMesh::Build(shape, PrimitiveMesh::kCoarseSegments).Indices().size();
        // Three indices make a triangle, so index counts compare like triangle counts. The spare
        // eighth allows for missing an exact quarter: 800 fine indices would permit 225 coarse
        // ones instead of 200.
        EXPECT_LE(coarse * 4, fine + fine / 8);
    }
}

// The plane and the ring are flat, hence their zero height.
INSTANTIATE_TEST_SUITE_P(Shapes, PrimitiveMeshTest,
                         ::testing::Values(ShapeCase{Shape::Box, "box", {0.5f, 0.5f, 0.5f}},
                                         ShapeCase{Shape::Sphere, "sphere", {0.5f, 0.5f, 0.5f}},
                                         ShapeCase{Shape::Cylinder, "cylinder", {0.5f, 1.0f, 0.5f}},
                                         ShapeCase{Shape::Capsule, "capsule", {0.5f, 1.0f, 0.5f}},
                                         ShapeCase{Shape::Cone, "cone", {0.5f, 0.5f, 0.5f}},
                                         ShapeCase{Shape::Plane, "plane", {0.5f, 0.0f, 0.5f}},
                                         ShapeCase{Shape::Ring, "ring", {0.5f, 0.0f, 0.5f}}));

}  // namespace
}  // namespace arena
