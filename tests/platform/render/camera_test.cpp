#include "platform/render/camera.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "platform/render/render_list.h"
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

// A game's camera high behind a 13-unit-wide floor, looking down at 45 degrees.
struct ArenaView {
    ArenaView() {
        SceneObject& object = world.engine->CreateObject("camera");
        camera = &object.AddComponent<Camera>();
        camera->fieldOfView = 50.0f;
        object.transform.SetPosition({0.0f, 11.0f, -12.0f});
        object.transform.SetEulerAngles({45.0f, 0.0f, 0.0f});
    }
    // Where the point lands as a share of the screen's width and height.
    glm::vec2 Share(const glm::vec3& world, const Screen& screen) const {
        const glm::vec3 point = camera->WorldToScreenPoint(world, screen);
        return {point.x / static_cast<float>(screen.width), point.y / static_cast<float>(screen.height)};
    }
    testing::ManualEngine world;
    Camera* camera = nullptr;
};

constexpr float kSideEdge = 6.5f;

// A narrow screen keeps the reference's horizontal view, so the floor's sides stay in view in
// portrait exactly where they are in landscape; a wider screen keeps the vertical view instead.
TEST(CameraTest, NarrowScreensKeepTheHorizontalViewOfTheReferenceAspect) {
    const ArenaView view;
    const Screen landscape{1280, 720};
    for (const Screen& narrow : {Screen{720, 1280}, Screen{800, 600}, Screen{500, 800}}) {
        for (const glm::vec3 edge : {glm::vec3(-kSideEdge, 0.0f, 0.0f), glm::vec3(kSideEdge, 0.0f, 0.0f),
                                     glm::vec3(kSideEdge, 0.0f, kSideEdge), glm::vec3(-kSideEdge, 0.0f, -kSideEdge)}) {
            const glm::vec2 wide = view.Share(edge, landscape);
            const glm::vec2 tall = view.Share(edge, narrow);
            EXPECT_GT(wide.x, 0.0f);
            EXPECT_LT(wide.x, 1.0f);
            EXPECT_NEAR(tall.x, wide.x, 1e-4f) << narrow.width << "x" << narrow.height << " at x " << edge.x;
            EXPECT_GT(tall.y, 0.0f);
            EXPECT_LT(tall.y, 1.0f);
        }
    }
    EXPECT_GT(view.camera->VerticalFieldOfView(720.0f / 1280.0f), 100.0f);
    const glm::vec3 high(0.0f, 3.0f, 4.0f);
    EXPECT_NEAR(view.Share(high, Screen{2560, 1080}).y, view.Share(high, landscape).y, 1e-4f);
    EXPECT_FLOAT_EQ(view.camera->VerticalFieldOfView(2560.0f / 1080.0f), 50.0f);
}

// A lifted lens moves a narrow screen's picture up by its share of the height, and nothing sideways;
// screens at least as wide as the reference are not moved.
TEST(CameraTest, ALiftedLensMovesNarrowPicturesUpOnly) {
    ArenaView view;
    const glm::vec3 point(kSideEdge, 0.0f, 2.0f);
    for (const Screen& screen : {Screen{720, 1280}, Screen{800, 600}, Screen{1280, 720}, Screen{2560, 1080}}) {
        view.camera->narrowLift = 0.0f;
        const glm::vec2 level = view.Share(point, screen);
        view.camera->narrowLift = 0.25f;
        const glm::vec2 lifted = view.Share(point, screen);
        const float narrower = std::max(0.0f, 1.0f - screen.Aspect() / Camera::kReferenceAspect);
        EXPECT_NEAR(lifted.x, level.x, 1e-4f) << screen.width << "x" << screen.height;
        EXPECT_NEAR(lifted.y - level.y, 0.25f * narrower, 1e-4f) << screen.width << "x" << screen.height;
    }
}

// What is drawn and what is placed on the screen go through one projection, so a label sits on
// its object on every shape of screen.
TEST(CameraTest, ScreenPointsLandWhereTheDrawnSceneIs) {
    ArenaView view;
    view.camera->Object().tag = Camera::kMainCameraTag;
    const glm::vec3 world(kSideEdge, 0.5f, 3.0f);
    for (const Screen& screen : {Screen{1280, 720}, Screen{720, 1280}, Screen{800, 500}}) {
        const RenderList drawn = RenderList::Gather(*view.world.engine, screen);
        ASSERT_TRUE(drawn.hasCamera);
        const glm::vec4 clip = drawn.projection * drawn.view * glm::vec4(world, 1.0f);
        const glm::vec3 point = view.camera->WorldToScreenPoint(world, screen);
        EXPECT_NEAR(point.x, (clip.x / clip.w * 0.5f + 0.5f) * static_cast<float>(screen.width), 0.01f);
        EXPECT_NEAR(point.y, (clip.y / clip.w * 0.5f + 0.5f) * static_cast<float>(screen.height), 0.01f);
    }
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
