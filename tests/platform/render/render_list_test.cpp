/*
 * Builds small scenes, gathers them into a RenderList and checks what the renderer would be
 * handed: poses, colours, light, sky, particles and caster keys. Effects of other components, such
 * as a death fall or a tint on a parent, have to show in the gathered items. Items are looked up
 * by index, which relies on shapes being gathered in the order they were created.
 */
#include "platform/render/render_list.h"

#include <algorithm>

#include <gtest/gtest.h>

#include "platform/render/animator.h"
#include "platform/render/camera.h"
#include "platform/render/directional_light.h"
#include "platform/render/particle_system.h"
#include "platform/render/screen.h"
#include "platform/render/shape_renderer.h"
#include "platform/render/shape_tint.h"
#include "platform/render/sky_fog.h"
#include "tests/platform/core/manual_engine.h"

namespace arena {
namespace {

TEST(RenderListTest, GathersWhatIsShownWithItsPose) {
    testing::ManualEngine world;
    Engine& engine = *world.engine;
    SceneObject& cameraObject = engine.CreateObject("camera");
    Camera& camera = cameraObject.AddComponent<Camera>();
    camera.backgroundColor = {0.1f, 0.2f, 0.3f, 1.0f};
    SceneObject& sun = engine.CreateObject("sun");
    sun.AddComponent<DirectionalLight>();
    // A quarter turn about x points the light's forward axis, +z, straight down.
    sun.transform.SetEulerAngles({90.0f, 0.0f, 0.0f});

    SceneObject& figure = engine.CreateObject("figure");
    figure.transform.SetPosition({2.0f, 0.0f, 5.0f});
    figure.AddComponent<ShapeRenderer>(Shape::Capsule, glm::vec4(1.0f, 0.0f, 0.0f, 1.0f));
    Animator& animator = figure.AddComponent<Animator>();
    SceneObject& gun = engine.CreateObject("gun", &figure.transform);
    gun.transform.localPosition = {0.0f, 0.0f, 1.0f};
    gun.AddComponent<ShapeRenderer>(Shape::Box).staticCaster = true;
    // Switched off as a component here and as a whole object below; neither may reach the list,
    // which leaves two items.
    engine.CreateObject("hidden").AddComponent<ShapeRenderer>().enabled = false;
    engine.CreateObject("inactive").AddComponent<ShapeRenderer>().Object().SetActive(false);

    world.Step();
    animator.Play("die");
    // The fall is over and the fade is half done, so the pose has settled while the opacity is
    // still partway.
    world.Run(animator.fallSeconds + animator.fadeSeconds * 0.5);

    const RenderList list = RenderList::Gather(engine, Screen{});
    ASSERT_TRUE(list.hasCamera);
    EXPECT_EQ(list.clearColor, camera.backgroundColor);
    EXPECT_NEAR(list.light.direction.y, -1.0f, 1e-5f);
    EXPECT_TRUE(list.light.shadows);
    ASSERT_EQ(list.items.size(), 2u);
    // Both shapes sank and fell on their back together: the gun, in front of the figure,
    // now points up from it.
    EXPECT_NEAR(list.items[0].model[3].y, -animator.sinkDepth, 1e-4f);
    // The gun's offset (0, 0, 1) has turned into (0, 1, 0): one unit above the sunken figure, and
    // at the figure's own z of 5.
    EXPECT_NEAR(list.items[1].model[3].y, -animator.sinkDepth + 1.0f, 1e-3f);
    EXPECT_NEAR(list.items[1].model[3].z, 5.0f, 1e-3f);
    EXPECT_NEAR(list.items[0].color.a, animator.Opacity(), 1e-6f);
    EXPECT_LT(list.items[0].color.a, 1.0f);
    // Each shape keeps its key from frame to frame, and a key of its own.
    EXPECT_FALSE(list.items[0].staticCaster);
    EXPECT_TRUE(list.items[1].staticCaster);
    // Gathered again with no step between. ShadowCasterCache recognises a caster by this key, so a
    // key that changed with each list would keep casters from ever settling.
    const RenderList again = RenderList::Gather(engine, Screen{});
    EXPECT_NE(list.items[0].key, nullptr);
    EXPECT_NE(list.items[0].key, list.items[1].key);
    EXPECT_EQ(again.items[0].key, list.items[0].key);
    EXPECT_EQ(again.items[1].key, list.items[1].key);
}

TEST(RenderListTest, ATintDarkensAndFlashesTheShapesBeneathItButNotUntintedMarksAndTheSkyComesWithItsHaze) {
    testing::ManualEngine world;
    Engine& engine = *world.engine;
    engine.CreateObject("camera").AddComponent<Camera>();
    SceneObject& tank = engine.CreateObject("tank");
    ShapeTint& tint = tank.AddComponent<ShapeTint>();
    const glm::vec4 paint(0.2f, 0.4f, 0.8f, 1.0f);
    SceneObject& hull = engine.CreateObject("hull", &tank.transform);
    hull.AddComponent<ShapeRenderer>(Shape::Box, paint);
    SceneObject& ring = engine.CreateObject("ring", &tank.transform);
    ring.AddComponent<ShapeRenderer>(Shape::Ring, paint).tinted = false;
    // Gathers anew on each call, so a change to the tint shows without a step. Item 0 is the hull,
    // item 1 the ring.
    const auto drawn = [&engine](std::size_t item) { return RenderList::Gather(engine, Screen{}).items[item].color; };
    world.Step();
    EXPECT_EQ(drawn(0), paint);
    EXPECT_FALSE(RenderList::Gather(engine, Screen{}).sky.enabled);

    tint.darkness = 0.5f;
    const glm::vec4 dark = drawn(0);
    // The paint spreads 0.8 - 0.2 = 0.6. Halving every channel would leave 0.3, so the darkened
    // colour has to come out below 0.28.
    const auto spread = [](const glm::vec4& c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); };
    EXPECT_TRUE(dark.r < paint.r && dark.g < paint.g && dark.b < paint.b);
    // Greyer than the paint darkened alone (whose spread would halve too), but still its hue.
    EXPECT_LT(spread(dark), 0.5f * spread(paint) - 0.02f);
    EXPECT_TRUE(dark.b > dark.g && dark.g > dark.r);
    EXPECT_EQ(dark.a, paint.a);
    // The ring sits under the same tint but has tinted off, so its paint stays exact.
    EXPECT_EQ(drawn(1), paint);
    tint.darkness = 0.0f;
    tint.Flash();
    // The flash is there before time passes: red jumps from 0.2 past 0.6.
    EXPECT_GT(drawn(0).r, 0.6f);
    world.Run(tint.flashSeconds * 0.5);
    EXPECT_GT(drawn(0).r, paint.r);
    // One and a half flash times have now gone by, so the paint is back exactly.
    world.Run(tint.flashSeconds);
    EXPECT_EQ(drawn(0), paint);

    // The sky is gathered straight after it is added, with no step between.
    SkyFog& sky = engine.CreateObject("sky").AddComponent<SkyFog>();
    const RenderList list = RenderList::Gather(engine, Screen{});
    ASSERT_TRUE(list.sky.enabled);
    EXPECT_EQ(list.sky.horizon, sky.horizonColor);
    EXPECT_EQ(list.sky.fogEnd, sky.fogEnd);
}

// A missing camera does not empty the list: the particles are still gathered, as many as the burst
// holds.
TEST(RenderListTest, ParticlesAndNoCamera) {
    testing::ManualEngine world;
    world.engine->CreateObject("effect").AddComponent<ParticleSystem>(ParticleBurst::Sparkle());
    world.Step();
    const RenderList list = RenderList::Gather(*world.engine, Screen{});
    EXPECT_FALSE(list.hasCamera);
    EXPECT_EQ(list.particles.size(), static_cast<std::size_t>(ParticleBurst::Sparkle().count));
}

}  // namespace
}  // namespace arena
