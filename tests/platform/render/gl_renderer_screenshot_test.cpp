// A white box turned about the view axis, drawn flat on black by the real renderer on a virtual X
// display, at a CPU renderer's default render scale and at full size. Rasterised without
// anti-aliasing, every pixel would be either white or black; the slanted edges must come out in
// greys between, while the box's inside and the background keep their own colours.
#include <gtest/gtest.h>

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>

#include <cstdlib>
#include <optional>
#include <string>

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/log.h"
#include "platform/render/gl_renderer.h"
#include "platform/render/render_list.h"
#include "platform/render/screen.h"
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

}  // namespace
}  // namespace arena
