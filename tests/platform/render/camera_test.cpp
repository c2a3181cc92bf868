#include "platform/render/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/render/screen.h"
#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

struct ProjectionCase {
    const char* what;
    glm::vec3 world;
    glm::vec3 expected;  // pixels from the left, from the bottom, distance ahead
};

class CameraProjectionTest : public ::testing::TestWithParam<ProjectionCase> {};

// A camera at the origin looking along +z, 90 degrees vertical field of view, 1280x720: a
// point at distance d lands (x / d) * 360 pixels right of the centre and (y / d) * 360 above.
TEST_P(CameraProjectionTest, PointsLandWhereTheLensPutsThem) {
    testing::ManualEngine world;
    Camera& camera = world.engine->CreateObject("camera").AddComponent<Camera>();
    camera.fieldOfView = 90.0f;
    const Screen screen{1280, 720};
    const glm::vec3 point = camera.WorldToScreenPoint(GetParam().world, screen);
    EXPECT_NEAR(point.x, GetParam().expected.x, 0.01f) << GetParam().what;
    EXPECT_NEAR(point.y, GetParam().expected.y, 0.01f) << GetParam().what;
    EXPECT_NEAR(point.z, GetParam().expected.z, 1e-4f) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(
    Points, CameraProjectionTest,
    ::testing::Values(ProjectionCase{"straight ahead", {0, 0, 10}, {640, 360, 10}},
                    ProjectionCase{"above: y grows upwards from the bottom", {0, 5, 10}, {640, 540, 10}},
                    ProjectionCase{"top edge of the view", {0, 10, 10}, {640, 720, 10}},
                    ProjectionCase{"right: x grows to the right", {5, 0, 10}, {820, 360, 10}},
                    ProjectionCase{"left and below, nearer", {-2, -1, 4}, {460, 270, 4}},
                    ProjectionCase{"behind has negative depth", {0, 0, -3}, {640, 360, -3}}));

TEST(CameraTest, TiltedAndMovedCameraCentresWhatItLooksAt) {
    testing::ManualEngine world;
    SceneObject& object = world.engine->CreateObject("camera");
    Camera& camera = object.AddComponent<Camera>();
    object.transform.SetPosition({0.0f, 10.0f, -10.0f});
    object.transform.SetEulerAngles({45.0f, 0.0f, 0.0f});
    const Screen screen{800, 600};
    const glm::vec3 centre = camera.WorldToScreenPoint({0.0f, 0.0f, 0.0f}, screen);
    EXPECT_NEAR(centre.x, 400.0f, 0.01f);
    EXPECT_NEAR(centre.y, 300.0f, 0.01f);
    EXPECT_NEAR(centre.z, std::sqrt(200.0f), 1e-3f);
    // Seen from above and behind, the far side of the floor is higher on the screen and +x
    // is to the right.
    EXPECT_GT(camera.WorldToScreenPoint({0.0f, 0.0f, 3.0f}, screen).y, 300.0f);
    EXPECT_GT(camera.WorldToScreenPoint({3.0f, 0.0f, 0.0f}, screen).x, 400.0f);
}

TEST(CameraTest, MainPrefersTheTaggedActiveCamera) {
    testing::ManualEngine world;
    EXPECT_EQ(Camera::Main(*world.engine), nullptr);
    Camera& first = world.engine->CreateObject("first").AddComponent<Camera>();
    SceneObject& tagged = world.engine->CreateObject("tagged");
    tagged.tag = Camera::kMainCameraTag;
    Camera& main = tagged.AddComponent<Camera>();
    EXPECT_EQ(Camera::Main(*world.engine), &main);
    tagged.SetActive(false);
    EXPECT_EQ(Camera::Main(*world.engine), &first);
}

TEST(CameraTest, ScreenOfAnEngineStartsAtTheReferenceSize) {
    testing::ManualEngine world;
    Camera& camera = world.engine->CreateObject("camera").AddComponent<Camera>();
    const glm::vec3 centre = camera.WorldToScreenPoint({0.0f, 0.0f, 5.0f});
    EXPECT_NEAR(centre.x, 640.0f, 0.01f);
    EXPECT_NEAR(centre.y, 360.0f, 0.01f);
}

}  // namespace
}  // namespace arena
