#pragma once

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>
#include <glm/ext/vector_int4.hpp>
#include <glm/vec4.hpp>

#include "platform/render/primitive_mesh.h"
#include "platform/render/render_list.h"
#include "platform/render/renderer.h"
#include "platform/render/shadow_caster_cache.h"

namespace arena {

class Log;

// OpenGL 3.3 core: lit flat-coloured shapes with one directional light and a shadow map,
// point-sprite particles, and textures for the GUI. Needs a current context for its whole life.
class GlRenderer final : public Renderer {
public:
    static constexpr int kShadowMapSize = 2048;
    // A renderer that shades on the CPU (Mesa's llvmpipe or softpipe) spends most of a frame on
    // shadows: it gets a smaller map, sampled once at the nearest texel instead of filtered over
    // 3x3 texels. At its render scale a texel is smaller than a pixel, and the smoothing pass
    // softens the outlines; a filtered lookup cost 8% of the solid shapes' time. Its depth is
    // 16 bits instead of 24, in steps far finer than the lookup's bias: a few pixels on shadow
    // edges change, and the solid shapes take about a tenth less time.
    static constexpr int kSoftwareShadowMapSize = 1024;
    // It also draws the map every second frame only: a moving object's shadow lags it by at most
    // one frame, and the map's cost is halved.
    static constexpr int kSoftwareShadowMapInterval = 2;
    // A CPU renderer allocates, fills and frees large scratch buffers on every draw. The heap
    // keeps freed memory up to this much instead of handing its pages back to the kernel, which
    // would fault them in again on the next draw (a third of a frame's time under Xvfb).
    static constexpr int kSoftwareHeapKeptBytes = 256 << 20;
    static constexpr int kSoftwareScratchBytes = 32 << 20;
    // The world is drawn at this share of the window's width and height and stretched over it,
    // under a GUI drawn at full size. A CPU renderer's time goes with the pixels shaded.
    static constexpr float kMinimumRenderScale = 0.25f;
    static constexpr float kMaximumRenderScale = 1.0f;
    static constexpr float kSoftwareRenderScale = 0.5f;

    // Samples per pixel of the world's edges on a GPU (multisampling), then resolved to one. A
    // CPU renderer does not multisample: four samples doubled a match frame's time under load.
    // Without multisampling the edges are smoothed by a pass over the scene at its own size.
    static constexpr int kMultisamples = 4;

    // True for the names that CPU renderers give as GL_RENDERER.
    static bool IsSoftwareRenderer(const std::string& device);

    // Without a render scale: 1 on a GPU, kSoftwareRenderScale on a CPU renderer.
    GlRenderer(Log& log, std::optional<float> renderScale);
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;
    ~GlRenderer() override;

    void DrawWorld(const RenderList& list, const Screen& screen) override;
    std::uintptr_t TextureHandle(const std::shared_ptr<const Texture>& texture) override;
    FrameImage ReadFrame(const Screen& screen) override;
    // Clamped to the range above.
    void SetRenderScale(float scale) override;
    float RenderScale() const override { return m_RenderScale; }

private:
    struct Mesh {
        unsigned vertexArray = 0;
        unsigned vertexBuffer = 0;
        unsigned indexBuffer = 0;
        int indexCount = 0;
        glm::vec3 extents{0.5f};
    };
    // What each drawn shape gives the shaders, laid out as their per-instance attributes.
    struct Instance {
        glm::mat4 model;
        glm::mat3 normalMatrix;
        glm::vec4 color;
    };
    static constexpr int kModelAttribute = 2;  // four columns
    static constexpr int kNormalMatrixAttribute = 6;  // three columns
    static constexpr int kColorAttribute = 9;
    struct CachedTexture {
        std::weak_ptr<const Texture> source;
        unsigned name = 0;
    };

    unsigned Program(const char* vertexSource, const char* fragmentSource, const char* name);
    void DrawShadowMap(const RenderList& list, const glm::mat4& lightViewProjection);
    void MakeKeptShadowTarget(unsigned depthFormat);
    // Redraws the kept casters' depth over the texels where it changed, or all of it.
    void DrawKeptShadows(const glm::mat4& lightViewProjection);
    // The shadow map's texels a shape may cover, as x0, y0, x1, y1 (ends excluded), clamped to it.
    glm::ivec4 ShadowTexels(Shape shape, const glm::mat4& model, const glm::mat4& lightViewProjection) const;
    void DrawItems(const RenderList& list, const glm::mat4& lightViewProjection, bool transparent);
    // One draw call for each run of the same shape, in the order given.
    void DrawInstanced(const std::vector<const RenderList::Item*>& order);
    void PointAtInstances(std::size_t offset);
    void DrawParticles(const RenderList& list, int height);
    void DrawSky(const RenderList& list);
    void BindSceneTarget(int width, int height);
    void MakeSceneTarget();
    void BindMultisampleTarget(int width, int height);
    void SmoothEdges(int width, int height, bool intoWindow);
    void DrawFullScreen(unsigned program, unsigned texture);
    glm::mat4 LightViewProjection(const RenderList& list) const;
    void DropStaleTextures();

    Log& m_Log;
    std::array<Mesh, 7> m_Meshes{};
    unsigned m_LitProgram = 0;
    unsigned m_DepthProgram = 0;
    unsigned m_ParticleProgram = 0;
    unsigned m_SkyProgram = 0;
    unsigned m_SkyArray = 0;
    unsigned m_ShadowFramebuffer = 0;
    unsigned m_ShadowTexture = 0;
    int m_ShadowMapSize = kShadowMapSize;
    // Frames between redraws of the shadow map, and frames since the last one (-1: none valid).
    int m_ShadowMapInterval = 1;
    int m_ShadowMapAge = -1;
    glm::mat4 m_ShadowViewProjection{1.0f};
    // The depth of the casters that stay put, drawn only when they or the light's view change and
    // copied into the shadow map under the others each time it is drawn. None when the context
    // cannot make it: then every caster is drawn each time.
    ShadowCasterCache m_ShadowCasters;
    unsigned m_KeptShadowFramebuffer = 0;
    unsigned m_KeptShadowDepth = 0;
    bool m_KeptShadowsDrawn = false;
    glm::mat4 m_KeptViewProjection{1.0f};
    std::vector<const RenderList::Item*> m_KeptCasters;
    std::vector<const RenderList::Item*> m_MovingCasters;
    std::vector<ShadowCasterCache::Placed> m_KeptChanges;
    float m_RenderScale = 1.0f;
    // The world's own colour and depth buffers when it is drawn smaller than the window.
    unsigned m_SceneFramebuffer = 0;
    unsigned m_SceneColor = 0;  // a texture, drawn over the window by the present program
    unsigned m_SceneDepth = 0;
    int m_SceneWidth = 0;
    int m_SceneHeight = 0;
    // Where the world is drawn with several samples per pixel, resolved into the scene's colour
    // (or the window) once drawn; none when the context offers no multisampling.
    int m_Samples = 0;
    unsigned m_MultisampleFramebuffer = 0;
    unsigned m_MultisampleColor = 0;
    unsigned m_MultisampleDepth = 0;
    int m_MultisampleWidth = 0;
    int m_MultisampleHeight = 0;
    // Where the smoothed scene goes before it is stretched; unused when there is multisampling.
    bool m_SmoothEdges = false;
    unsigned m_SmoothProgram = 0;
    unsigned m_SmoothFramebuffer = 0;
    unsigned m_SmoothColor = 0;
    unsigned m_PresentProgram = 0;
    unsigned m_PresentArray = 0;
    unsigned m_InstanceBuffer = 0;
    // Kept between frames, so drawing allocates nothing once they have grown.
    std::vector<const RenderList::Item*> m_Order;
    std::vector<Instance> m_Instances;
    unsigned m_ParticleArray = 0;
    unsigned m_ParticleBuffer = 0;
    std::map<const Texture*, CachedTexture> m_Textures;
};

}  // namespace arena
