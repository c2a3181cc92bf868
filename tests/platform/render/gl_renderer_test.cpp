/*
 * Checks that a device counts as a CPU renderer by its name alone: mentioning LLVM is not enough,
 * since the AMD graphics card's name does so too, and an empty name does not count.
 */
#include "platform/render/gl_renderer.h"

#include <gtest/gtest.h>

namespace arena {
namespace {

TEST(GlRendererTest, TellsCpuRenderersByTheirName) {
    struct Case {
        const char* device;
        bool software;
    };
    const Case cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (navi23, LLVM 15.0.6, DRM 3.49, 6.1.0)", false},
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(GlRenderer::IsSoftwareRenderer(c.device), c.software) << c.device;
}

}  // namespace
}  // namespace arena
