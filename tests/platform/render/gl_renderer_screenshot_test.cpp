// A white box turned about the view axis, drawn flat on black by the real renderer on a virtual X
// display, at a CPU renderer's default render scale and at full size. Rasterised without
// anti-aliasing, every pixel would be either white or black; the slanted edges must come out in
// greys between, while the box's inside and the background keep their own colours. And shadows
// drawn partly from a depth map kept between frames, against the same frame drawn from scratch.
#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/log.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/render_list.h"
#include "platform/render/screen.h"
#include "platform/render/shadow_caster_cache.h"
#include "platform/render/window.h"

namespace arena {
namespace {

RenderList TurnedBox(const Screen& screen) {
    RenderList list;
    list.hasCamera = true;
    // Left-handed: the camera four units behind the origin, looking along +z.
    list.view = glm::translate(glm::mat4(1.0f), glm::vec3(0.0f, 0.0f, 4.0f));
    list.projection = glm::perspectiveLH_NO(glm::radians(60.0f), screen.Aspect(), 0.1f, 50.0f);
    list.cameraPosition = {0.0f, 0.0f, -4.0f};
    // Lit by the ambient light alone, every face is exactly the box's colour.
    list.light.intensity = 0.0f;
    list.light.ambient = 1.0f;
    const glm::mat4 turned = glm::rotate(glm::mat4(1.0f), 0.35f, glm::vec3(0.0f, 0.0f, 1.0f));
    list.items.push_back({Shape::Box, glm::scale(turned, glm::vec3(1.5f)), glm::vec4(1.0f), false});
    return list;
}

const std::uint8_t* Pixel(const FrameImage& image, int x, int y) {
    return &image.rgba[(static_cast<std::size_t>(y) * image.width + x) * 4];
}

TEST(GlRendererScreenshotTest, ACpuRendererSmoothsSlantedEdgesAndKeepsFlatAreas) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display: run under Xvfb to draw";
    struct Case {
        std::optional<float> renderScale;
        const char* what;
    };
    const Case cases[] = {{std::nullopt, "default render scale"}, {1.0f, "full size"}};
    for (const Case& c : cases) {
        Log log;
        WindowOptions options;
        options.vsync = false;
        std::unique_ptr<Window> window = Window::Open(options, log);
        ASSERT_NE(window, nullptr) << "no window or OpenGL 3.3 context on this display";
        const auto* device = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
        if (device == nullptr || !GlRenderer::IsSoftwareRenderer(device)) GTEST_SKIP() << "not a CPU renderer";
        GlRenderer renderer(log, c.renderScale);
        Screen screen;
        window->DrawableSize(screen.width, screen.height);
        renderer.DrawWorld(TurnedBox(screen), screen);
        const FrameImage image = renderer.ReadFrame(screen);
        ASSERT_EQ(image.width, screen.width) << c.what;

        int between = 0;
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                const std::uint8_t* p = Pixel(image, x, y);
                if (p[0] > 40 && p[0] < 215 && p[1] > 40 && p[1] < 215 && p[2] > 40 && p[2] < 215) ++between;
            }
        }
        // The outline is about 1200 pixels long; most of it is slanted.
        EXPECT_GT(between, 300) << c.what << ": the edges are not smoothed";
        const std::uint8_t* inside = Pixel(image, image.width / 2, image.height / 2);
        const std::uint8_t* corner = Pixel(image, 4, 4);
        for (int channel = 0; channel < 3; ++channel) {
            EXPECT_EQ(inside[channel], 255) << c.what << ": the box's inside changed";
            EXPECT_EQ(corner[channel], 0) << c.what << ": the background changed";
        }
    }
}

// A floor under boxes lit from above at a slant, the camera looking down on it. The boxes marked
// static stand still; the unmarked one is somewhere else each frame.
struct ShadowScene {
    std::array<int, 3> keys{};
    glm::vec3 moving{0.0f, 0.5f, 0.0f};
    bool movingShown = true;
    std::vector<glm::vec3> still{{-2.0f, 0.5f, 1.0f}, {2.0f, 0.5f, 1.0f}, {0.0f, 0.5f, 2.5f}};

    RenderList List(const Screen& screen) const {
        RenderList list;
        list.hasCamera = true;
        list.cameraPosition = {0.0f, 9.0f, -6.0f};
        list.view = glm::lookAtLH(list.cameraPosition, glm::vec3(0.0f), glm::vec3(0.0f, 1.0f, 0.0f));
        list.projection = glm::perspectiveLH_NO(glm::radians(60.0f), screen.Aspect(), 0.1f, 50.0f);
        list.light.direction = glm::normalize(glm::vec3(0.5f, -1.0f, 0.3f));
        list.light.shadows = true;
        list.items.push_back({Shape::Plane, glm::scale(glm::mat4(1.0f), glm::vec3(12.0f, 1.0f, 12.0f)),
                              glm::vec4(0.8f, 0.8f, 0.8f, 1.0f), false});
        for (std::size_t i = 0; i < still.size(); ++i) {
            list.items.push_back({Shape::Box, glm::translate(glm::mat4(1.0f), still[i]),
                                  glm::vec4(0.9f, 0.5f, 0.3f, 1.0f), true, true, &keys[i]});
        }
        if (movingShown) {
            list.items.push_back(
                {Shape::Box, glm::translate(glm::mat4(1.0f), moving), glm::vec4(0.3f, 0.5f, 0.9f, 1.0f), true});
        }
        return list;
    }
};

int DifferentPixels(const FrameImage& a, const FrameImage& b) {
    int different = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        if (!std::equal(&a.rgba[i], &a.rgba[i] + 3, &b.rgba[i])) ++different;
    }
    return different;
}

// Shadows of casters kept from earlier frames must come out exactly as when every caster is drawn
// anew, including after a caster marked static moves or goes away, and with no trace of where an
// unmarked caster was before.
TEST(GlRendererScreenshotTest, KeptShadowsMatchAShadowMapDrawnAnew) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no X display: run under Xvfb to draw";
    struct Case {
        const char* what;
        void (*change)(ShadowScene&);
    };
    const Case cases[] = {
        {"only the unmarked caster moves", [](ShadowScene&) {}},
        {"a marked caster moves", [](ShadowScene& scene) { scene.still[0] = {-1.0f, 0.5f, -2.0f}; }},
        {"a marked caster goes away", [](ShadowScene& scene) { scene.still.pop_back(); }},
        {"the unmarked caster goes away", [](ShadowScene& scene) { scene.movingShown = false; }},
    };
    Log log;
    WindowOptions options;
    options.vsync = false;
    std::unique_ptr<Window> window = Window::Open(options, log);
    ASSERT_NE(window, nullptr) << "no window or OpenGL 3.3 context on this display";
    Screen screen;
    window->DrawableSize(screen.width, screen.height);
    for (const Case& c : cases) {
        ShadowScene scene;
        GlRenderer warm(log, std::nullopt);
        // Long enough for the marked casters to be kept, whatever the map's redraw interval.
        for (int frame = 0; frame < 4 * ShadowCasterCache::kSettleFrames; ++frame) {
            scene.moving.x = -3.0f + 0.05f * static_cast<float>(frame);
            warm.DrawWorld(scene.List(screen), screen);
        }
        c.change(scene);
        scene.moving.z = -2.0f;
        // Twice: a map drawn every second frame is then drawn from this list.
        warm.DrawWorld(scene.List(screen), screen);
        warm.DrawWorld(scene.List(screen), screen);
        const FrameImage kept = warm.ReadFrame(screen);

        GlRenderer fresh(log, std::nullopt);
        fresh.DrawWorld(scene.List(screen), screen);
        const FrameImage drawnAnew = fresh.ReadFrame(screen);
        EXPECT_EQ(DifferentPixels(kept, drawnAnew), 0) << c.what;

        RenderList unshadowed = scene.List(screen);
        unshadowed.light.shadows = false;
        fresh.DrawWorld(unshadowed, screen);
        EXPECT_GT(DifferentPixels(fresh.ReadFrame(screen), drawnAnew), 500) << c.what << ": no shadows to compare";
    }
}

}  // namespace
}  // namespace arena
