#include "platform/render/gl_renderer.h"

#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <vector>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "platform/core/log.h"
#include "platform/render/render_list.h"
#include "platform/render/screen.h"
#include "platform/render/texture.h"

namespace arena {

namespace {

// The light is worked out at the corners, where a CPU renderer pays for it once per corner instead
// of once per pixel: every shape is either flat-faced or small on screen. A pixel only looks up its
// shadow and adds the direct light where that reaches it.
constexpr const char* kLitVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in mat4 aModel;
layout(location = 6) in mat3 aNormalMatrix;
layout(location = 9) in vec4 aColor;
uniform mat4 uViewProjection;
uniform mat4 uLightViewProjection;
uniform vec3 uCameraPosition;
uniform vec3 uLightDirection;
uniform vec3 uLightColor;
uniform float uIntensity;
uniform float uAmbient;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform vec3 uFogColor;
// Distances where the haze starts and where it hides everything; none when they are equal.
uniform vec2 uFog;
// The colour in shadow (ambient light, then haze), and what the direct light adds to it.
out vec3 vShaded;
out vec3 vDirect;
// Where the point falls in the shadow map, its depth already biased against self-shadowing.
out vec3 vShadowPosition;
flat out float vAlpha;
void main() {
    vec4 world = aModel * vec4(aPosition, 1.0);
    vec3 normal = normalize(aNormalMatrix * aNormal);
    float facing = max(dot(normal, -uLightDirection), 0.0);
    float haze = uFog.y > uFog.x ? smoothstep(uFog.x, uFog.y, distance(world.xyz, uCameraPosition)) : 0.0;
    vec3 ambient = uAmbient * mix(uGroundAmbient, uSkyAmbient, normal.y * 0.5 + 0.5);
    vShaded = mix(aColor.rgb * ambient, uFogColor, haze);
    vDirect = aColor.rgb * uLightColor * ((1.0 - uAmbient) * facing * uIntensity * (1.0 - haze));
    // The light's projection is orthographic: w is 1, and the map position is linear across a face.
    vShadowPosition = (uLightViewProjection * world).xyz * 0.5 + 0.5;
    vShadowPosition.z -= mix(0.0025, 0.0008, facing);
    vAlpha = aColor.a;
    gl_Position = uViewProjection * world;
}
)";

// Preceded by the version line and SHADOW_KERNEL, the texels on each side of the centre that a
// shadow lookup averages: as a constant, a CPU renderer compiles the lookup without a loop. Outside
// the map the lookup meets its border, which is as far from the light as can be: lit.
constexpr const char* kLitFragment = R"(
in vec3 vShaded;
in vec3 vDirect;
in vec3 vShadowPosition;
flat in float vAlpha;
uniform int uShadows;
uniform sampler2DShadow uShadowMap;
uniform vec2 uShadowTexel;
out vec4 fragColor;

float Light() {
    if (uShadows == 0 || vShadowPosition.z >= 1.0) return 1.0;
    float sum = 0.0;
    for (int x = -SHADOW_KERNEL; x <= SHADOW_KERNEL; ++x)
        for (int y = -SHADOW_KERNEL; y <= SHADOW_KERNEL; ++y)
            sum += texture(uShadowMap, vShadowPosition + vec3(vec2(x, y) * uShadowTexel, 0.0));
    float side = float(2 * SHADOW_KERNEL + 1);
    return sum / (side * side);
}

void main() {
    fragColor = vec4(vShaded + vDirect * Light(), vAlpha);
}
)";

constexpr const char* kDepthVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 2) in mat4 aModel;
uniform mat4 uLightViewProjection;
void main() { gl_Position = uLightViewProjection * aModel * vec4(aPosition, 1.0); }
)";

constexpr const char* kDepthFragment = R"(#version 330 core
void main() {}
)";

constexpr const char* kParticleVertex = R"(#version 330 core
layout(location = 0) in vec3 aPosition;
layout(location = 1) in float aSize;
layout(location = 2) in vec4 aColor;
uniform mat4 uViewProjection;
uniform float uPixelsPerUnit;
out vec4 vColor;
void main() {
    gl_Position = uViewProjection * vec4(aPosition, 1.0);
    gl_PointSize = clamp(aSize * uPixelsPerUnit / max(gl_Position.w, 0.01), 1.0, 128.0);
    vColor = aColor;
}
)";

constexpr const char* kParticleFragment = R"(#version 330 core
in vec4 vColor;
out vec4 fragColor;
void main() {
    vec2 offset = gl_PointCoord * 2.0 - 1.0;
    float fade = 1.0 - smoothstep(0.6, 1.0, dot(offset, offset));
    if (fade <= 0.0) discard;
    fragColor = vec4(vColor.rgb, vColor.a * fade);
}
)";

// The world drawn at the render scale, stretched over the window by a quad that covers it, each
// window pixel taking the nearest scene pixel through an unfiltered sampler. Mesa's llvmpipe fills
// such a quad on its faster path for textured rectangles, working on bytes instead of shading each
// pixel, when the quad is one fan of four corners, the texture is stored blue first and clamped at
// its edges, the shader only samples it, and the window has no depth buffer: in a match at
// 1280x720 the stretch went from about 3 ms a frame to about 1.5 ms. (Setting alpha to 1 here
// instead swapped red and blue on that path.) The window asks for no alpha, so the scene's is
// not seen. The smoothing pass draws the same fan.
constexpr const char* kPresentVertex = R"(#version 330 core
out vec2 vUv;
void main() {
    // Corners in the order of a fan: (0, 0), (1, 0), (1, 1), (0, 1).
    vec2 corner = vec2(float(((gl_VertexID + 1) >> 1) & 1), float(gl_VertexID >> 1));
    vUv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

constexpr const char* kPresentFragment = R"(#version 330 core
in vec2 vUv;
uniform sampler2D uScene;
out vec4 fragColor;
void main() {
    fragColor = texture(uScene, vUv);
}
)";

// Smooths the world's edges where the context does not multisample, at the scene's own size
// before it is stretched (fast approximate anti-aliasing, in its lightest form): the four
// diagonal neighbours give the direction of an edge through the pixel, and two filtered samples
// along that edge give its colour. A CPU renderer pays most for filtered samples: the neighbours
// are read unfiltered, and a pixel with a flat neighbourhood keeps its own colour.
constexpr const char* kSmoothFragment = R"(#version 330 core
uniform sampler2D uScene;
out vec4 fragColor;
void main() {
    ivec2 at = ivec2(gl_FragCoord.xy);
    ivec2 last = textureSize(uScene, 0) - 1;
    vec3 centre = texelFetch(uScene, at, 0).rgb;
    // Green stands for brightness: the eye weighs it most.
    float m = centre.g;
    float nw = texelFetch(uScene, clamp(at + ivec2(-1, -1), ivec2(0), last), 0).g;
    float ne = texelFetch(uScene, clamp(at + ivec2(1, -1), ivec2(0), last), 0).g;
    float sw = texelFetch(uScene, clamp(at + ivec2(-1, 1), ivec2(0), last), 0).g;
    float se = texelFetch(uScene, clamp(at + ivec2(1, 1), ivec2(0), last), 0).g;
    float low = min(m, min(min(nw, ne), min(sw, se)));
    float high = max(m, max(max(nw, ne), max(sw, se)));
    vec2 along = vec2((sw + se) - (nw + ne), (nw + sw) - (ne + se));
    float reduce = max((nw + ne + sw + se) * (0.25 / 8.0), 1.0 / 128.0);
    vec2 texel = 1.0 / vec2(last + 1);
    along = clamp(along / (min(abs(along.x), abs(along.y)) + reduce), -8.0, 8.0) * (texel / 6.0);
    vec2 uv = gl_FragCoord.xy * texel;
    vec3 smoothed = 0.5 * (texture(uScene, uv - along).rgb + texture(uScene, uv + along).rgb);
    fragColor = vec4(high - low < max(0.03, high * 0.1) ? centre : smoothed, 1.0);
}
)";

// Behind everything: the sky above the horizon, and below it flat land that fades into the haze
// of the horizon with distance as the shapes do. The colour changes smoothly over the screen, so
// it is worked out at the corners of a coarse grid over the target and blended between them: a
// CPU renderer then fills the sky about as fast as it clears.
constexpr int kSkyColumns = 8;
constexpr int kSkyRows = 24;

constexpr const char* kSkyVertex = R"(#version 330 core
uniform mat4 uInverseViewProjection;
uniform vec3 uCameraPosition;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uGround;
uniform float uGroundHeight;
uniform vec2 uFog;
uniform ivec2 uGrid;
out vec3 vColor;
const ivec2 kCorners[6] = ivec2[6](ivec2(0, 0), ivec2(1, 0), ivec2(1, 1), ivec2(0, 0), ivec2(1, 1), ivec2(0, 1));
void main() {
    int cell = gl_VertexID / 6;
    ivec2 corner = ivec2(cell % uGrid.x, cell / uGrid.x) + kCorners[gl_VertexID % 6];
    vec2 ndc = vec2(corner) / vec2(uGrid) * 2.0 - 1.0;
    vec4 far = uInverseViewProjection * vec4(ndc, 1.0, 1.0);
    vec3 direction = normalize(far.xyz / far.w - uCameraPosition);
    if (direction.y >= 0.0) {
        vColor = mix(uHorizon, uZenith, sqrt(direction.y));
    } else {
        float along = (uGroundHeight - uCameraPosition.y) / direction.y;
        float haze = along > 0.0 ? smoothstep(uFog.x, uFog.y, along) : 1.0;
        vColor = mix(uGround, uHorizon, haze);
    }
    gl_Position = vec4(ndc, 1.0, 1.0);
}
)";

constexpr const char* kSkyFragment = R"(#version 330 core
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";

struct ParticleVertex {
    float position[3];
    float size;
    float color[4];
};

unsigned Compile(GLenum kind, const char* source, const char* name, Log& log) {
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
        char text[1024] = {};
        glGetShaderInfoLog(shader, sizeof text, nullptr, text);
        log.Error(std::string("Shader ") + name + " does not compile: " + text);
        throw std::runtime_error("shader compile failed");
    }
    return shader;
}

bool ByShape(const RenderList::Item* a, const RenderList::Item* b) { return a->shape < b->shape; }

int Location(unsigned program, const char* name) {
    return glGetUniformLocation(program, name);
}

}  // namespace

bool GlRenderer::IsSoftwareRenderer(const std::string& device) {
    return device.find("llvmpipe") != std::string::npos || device.find("softpipe") != std::string::npos;
}

GlRenderer::GlRenderer(Log& log, std::optional<float> renderScale) : m_Log(log) {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    const auto* device = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    m_Log.Info(std::string("OpenGL ") + (version != nullptr ? version : "?") + " on " + (device != nullptr ? device : "?"));
    const bool software = device != nullptr && IsSoftwareRenderer(device);
    // Texels on each side of the centre that a shadow lookup averages, for soft edges.
    const int shadowKernel = software ? 0 : 1;
    if (software) {
        m_ShadowMapSize = kSoftwareShadowMapSize;
        m_ShadowMapInterval = kSoftwareShadowMapInterval;
        m_Log.Info("Software renderer: lighter shadows (" + std::to_string(m_ShadowMapSize) +
                   " texel map, one sample, redrawn every " + std::to_string(m_ShadowMapInterval) + " frames)");
        // Scratch buffers below this size come from the heap rather than from their own mapping.
        mallopt(M_MMAP_THRESHOLD, kSoftwareScratchBytes);
        mallopt(M_TRIM_THRESHOLD, kSoftwareHeapKeptBytes);
    }
    m_RenderScale = std::clamp(renderScale.value_or(software ? kSoftwareRenderScale : 1.0f), kMinimumRenderScale,
                               kMaximumRenderScale);
    char scaleLine[48];
    std::snprintf(scaleLine, sizeof scaleLine, "Render scale %g", static_cast<double>(m_RenderScale));
    m_Log.Info(scaleLine);
    GLint maxSamples = 0;
    glGetIntegerv(GL_MAX_SAMPLES, &maxSamples);
    m_Samples = software ? 1 : std::min(kMultisamples, static_cast<int>(maxSamples));
    if (m_Samples > 1) {
        glGenFramebuffers(1, &m_MultisampleFramebuffer);
        glGenRenderbuffers(1, &m_MultisampleColor);
        glGenRenderbuffers(1, &m_MultisampleDepth);
        m_Log.Info("Edges drawn with " + std::to_string(m_Samples) + " samples a pixel");
    }
    m_SmoothEdges = m_Samples <= 1;
    if (m_SmoothEdges) m_Log.Info("Edges smoothed by a pass over the drawn scene");
    // A multisampled world is resolved into a texture of its own, of the same format, and
    // drawn over the window from there; a smoothed one is read back from its own.
    if (m_RenderScale < 1.0f || m_Samples > 1 || m_SmoothEdges) MakeSceneTarget();
    const std::string litFragment =
        "#version 330 core\n#define SHADOW_KERNEL " + std::to_string(shadowKernel) + "\n" + kLitFragment;
    m_LitProgram = Program(kLitVertex, litFragment.c_str(), "lit");
    m_DepthProgram = Program(kDepthVertex, kDepthFragment, "depth");
    m_ParticleProgram = Program(kParticleVertex, kParticleFragment, "particle");
    m_SkyProgram = Program(kSkyVertex, kSkyFragment, "sky");
    glGenVertexArrays(1, &m_SkyArray);

    glGenBuffers(1, &m_InstanceBuffer);
    for (int index = 0; index < static_cast<int>(m_Meshes.size()); ++index) {
        const PrimitiveMesh source = PrimitiveMesh::Build(
            static_cast<Shape>(index), software ? PrimitiveMesh::kCoarseSegments : PrimitiveMesh::kFineSegments);
        Mesh& mesh = m_Meshes[static_cast<std::size_t>(index)];
        glGenVertexArrays(1, &mesh.vertexArray);
        glGenBuffers(1, &mesh.vertexBuffer);
        glGenBuffers(1, &mesh.indexBuffer);
        glBindVertexArray(mesh.vertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, mesh.vertexBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(source.Vertices().size() * sizeof(PrimitiveMesh::Vertex)),
                     source.Vertices().data(), GL_STATIC_DRAW);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, mesh.indexBuffer);
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(source.Indices().size() * sizeof(std::uint32_t)),
                     source.Indices().data(), GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(PrimitiveMesh::Vertex),
                              reinterpret_cast<void*>(offsetof(PrimitiveMesh::Vertex, position)));
        glEnableVertexAttribArray(1);
        glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(PrimitiveMesh::Vertex),
                              reinterpret_cast<void*>(offsetof(PrimitiveMesh::Vertex, normal)));
        // The rest come from the instance buffer, one value per drawn shape.
        for (int attribute = kModelAttribute; attribute <= kColorAttribute; ++attribute) {
            glEnableVertexAttribArray(attribute);
            glVertexAttribDivisor(attribute, 1);
        }
        mesh.indexCount = static_cast<int>(source.Indices().size());
        mesh.extents = source.Extents();
    }

    glGenVertexArrays(1, &m_ParticleArray);
    glGenBuffers(1, &m_ParticleBuffer);
    glBindVertexArray(m_ParticleArray);
    glBindBuffer(GL_ARRAY_BUFFER, m_ParticleBuffer);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                          reinterpret_cast<void*>(offsetof(ParticleVertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 1, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                          reinterpret_cast<void*>(offsetof(ParticleVertex, size)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleVertex),
                          reinterpret_cast<void*>(offsetof(ParticleVertex, color)));
    glBindVertexArray(0);

    glGenTextures(1, &m_ShadowTexture);
    glBindTexture(GL_TEXTURE_2D, m_ShadowTexture);
    const GLenum shadowDepth = software ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24;
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(shadowDepth), m_ShadowMapSize, m_ShadowMapSize, 0,
                 GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, nullptr);
    const GLint shadowFilter = software ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, shadowFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, shadowFilter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    const float farthest[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, farthest);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    glGenFramebuffers(1, &m_ShadowFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_ShadowFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_ShadowTexture, 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        m_Log.Error("Shadow map framebuffer is incomplete; shadows are off");
        glDeleteFramebuffers(1, &m_ShadowFramebuffer);
        m_ShadowFramebuffer = 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    if (m_ShadowFramebuffer != 0) MakeKeptShadowTarget(shadowDepth);
}

GlRenderer::~GlRenderer() {
    for (Mesh& mesh : m_Meshes) {
        glDeleteVertexArrays(1, &mesh.vertexArray);
        glDeleteBuffers(1, &mesh.vertexBuffer);
        glDeleteBuffers(1, &mesh.indexBuffer);
    }
    for (auto& [texture, cached] : m_Textures) glDeleteTextures(1, &cached.name);
    glDeleteBuffers(1, &m_InstanceBuffer);
    glDeleteVertexArrays(1, &m_ParticleArray);
    glDeleteBuffers(1, &m_ParticleBuffer);
    glDeleteVertexArrays(1, &m_SkyArray);
    glDeleteProgram(m_SkyProgram);
    if (m_ShadowFramebuffer != 0) glDeleteFramebuffers(1, &m_ShadowFramebuffer);
    if (m_KeptShadowFramebuffer != 0) {
        glDeleteFramebuffers(1, &m_KeptShadowFramebuffer);
        glDeleteRenderbuffers(1, &m_KeptShadowDepth);
    }
    if (m_MultisampleFramebuffer != 0) {
        glDeleteFramebuffers(1, &m_MultisampleFramebuffer);
        glDeleteRenderbuffers(1, &m_MultisampleColor);
        glDeleteRenderbuffers(1, &m_MultisampleDepth);
    }
    if (m_SceneFramebuffer != 0) {
        glDeleteFramebuffers(1, &m_SceneFramebuffer);
        glDeleteTextures(1, &m_SceneColor);
        glDeleteRenderbuffers(1, &m_SceneDepth);
        glDeleteVertexArrays(1, &m_PresentArray);
        glDeleteProgram(m_PresentProgram);
    }
    if (m_SmoothFramebuffer != 0) {
        glDeleteFramebuffers(1, &m_SmoothFramebuffer);
        glDeleteTextures(1, &m_SmoothColor);
        glDeleteProgram(m_SmoothProgram);
    }
    glDeleteTextures(1, &m_ShadowTexture);
    glDeleteProgram(m_LitProgram);
    glDeleteProgram(m_DepthProgram);
    glDeleteProgram(m_ParticleProgram);
}

unsigned GlRenderer::Program(const char* vertexSource, const char* fragmentSource, const char* name) {
    const unsigned vertex = Compile(GL_VERTEX_SHADER, vertexSource, name, m_Log);
    const unsigned fragment = Compile(GL_FRAGMENT_SHADER, fragmentSource, name, m_Log);
    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (ok == 0) {
        char text[1024] = {};
        glGetProgramInfoLog(program, sizeof text, nullptr, text);
        m_Log.Error(std::string("Shader program ") + name + " does not link: " + text);
        throw std::runtime_error("shader link failed");
    }
    return program;
}

glm::mat4 GlRenderer::LightViewProjection(const RenderList& list) const {
    // The shadow map covers a box around everything drawn, seen along the light.
    glm::vec3 low(1e30f);
    glm::vec3 high(-1e30f);
    for (const RenderList::Item& item : list.items) {
        const glm::vec3 extents = m_Meshes[static_cast<std::size_t>(item.shape)].extents;
        const glm::mat3 axes(item.model);
        const glm::vec3 half = glm::abs(axes[0]) * extents.x + glm::abs(axes[1]) * extents.y + glm::abs(axes[2]) * extents.z;
        const glm::vec3 centre(item.model[3]);
        low = glm::min(low, centre - half);
        high = glm::max(high, centre + half);
    }
    if (list.items.empty()) return glm::mat4(1.0f);
    const glm::vec3 centre = 0.5f * (low + high);
    const float radius = std::max(0.5f * glm::length(high - low), 1.0f);
    const glm::vec3 direction = list.light.direction;
    const glm::vec3 up = std::abs(direction.y) > 0.99f ? glm::vec3(0, 0, 1) : glm::vec3(0, 1, 0);
    const glm::mat4 view = glm::lookAtLH(centre - direction * (radius * 2.0f), centre, up);
    const glm::mat4 projection = glm::orthoLH_NO(-radius, radius, -radius, radius, radius * 0.5f, radius * 3.5f);
    return projection * view;
}

void GlRenderer::MakeKeptShadowTarget(unsigned depthFormat) {
    glGenRenderbuffers(1, &m_KeptShadowDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_KeptShadowDepth);
    // The shadow map's own format: a depth copy between them converts nothing.
    glRenderbufferStorage(GL_RENDERBUFFER, depthFormat, m_ShadowMapSize, m_ShadowMapSize);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glGenFramebuffers(1, &m_KeptShadowFramebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, m_KeptShadowFramebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_KeptShadowDepth);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        m_Log.Error("Kept shadow framebuffer is incomplete; every caster is drawn each time");
        glDeleteFramebuffers(1, &m_KeptShadowFramebuffer);
        glDeleteRenderbuffers(1, &m_KeptShadowDepth);
        m_KeptShadowFramebuffer = 0;
        m_KeptShadowDepth = 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlRenderer::DrawKeptShadows(const glm::mat4& lightViewProjection) {
    const bool whole = !m_KeptShadowsDrawn || lightViewProjection != m_KeptViewProjection;
    glm::ivec4 dirty(m_ShadowMapSize, m_ShadowMapSize, 0, 0);
    if (whole) {
        dirty = {0, 0, m_ShadowMapSize, m_ShadowMapSize};
    } else {
        for (const ShadowCasterCache::Placed& change : m_KeptChanges) {
            const glm::ivec4 texels = ShadowTexels(change.shape, change.model, lightViewProjection);
            dirty = {std::min(dirty.x, texels.x), std::min(dirty.y, texels.y), std::max(dirty.z, texels.z),
                     std::max(dirty.w, texels.w)};
        }
    }
    if (dirty.x >= dirty.z || dirty.y >= dirty.w) return;
    // Only the casters over the changed texels are drawn again, and only those texels are written:
    // what is drawn there is what drawing every kept caster would give.
    m_Order.clear();
    for (const RenderList::Item* item : m_KeptCasters) {
        const glm::ivec4 texels = whole ? dirty : ShadowTexels(item->shape, item->model, lightViewProjection);
        const bool overlaps = texels.x < dirty.z && dirty.x < texels.z && texels.y < dirty.w && dirty.y < texels.w;
        if (overlaps) m_Order.push_back(item);
    }
    std::stable_sort(m_Order.begin(), m_Order.end(), ByShape);
    glBindFramebuffer(GL_FRAMEBUFFER, m_KeptShadowFramebuffer);
    glEnable(GL_SCISSOR_TEST);
    glScissor(dirty.x, dirty.y, dirty.z - dirty.x, dirty.w - dirty.y);
    glClear(GL_DEPTH_BUFFER_BIT);
    DrawInstanced(m_Order);
    glDisable(GL_SCISSOR_TEST);
    m_KeptShadowsDrawn = true;
    m_KeptViewProjection = lightViewProjection;
}

glm::ivec4 GlRenderer::ShadowTexels(Shape shape, const glm::mat4& model, const glm::mat4& lightViewProjection) const {
    const glm::vec3 extents = m_Meshes[static_cast<std::size_t>(shape)].extents;
    const glm::mat4 toMap = lightViewProjection * model;
    glm::vec2 low(1e30f);
    glm::vec2 high(-1e30f);
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec3 local((corner & 1) != 0 ? extents.x : -extents.x, (corner & 2) != 0 ? extents.y : -extents.y,
                              (corner & 4) != 0 ? extents.z : -extents.z);
        const glm::vec4 clip = toMap * glm::vec4(local, 1.0f);
        const glm::vec2 ndc = glm::vec2(clip) / clip.w;
        low = glm::min(low, ndc);
        high = glm::max(high, ndc);
    }
    // A texel more on each side: the rasteriser's own rounding stays inside.
    const float size = static_cast<float>(m_ShadowMapSize);
    const auto texel = [size](float ndc, float margin) {
        return static_cast<int>(std::clamp(std::floor((ndc * 0.5f + 0.5f) * size + margin), 0.0f, size));
    };
    return {texel(low.x, -1.0f), texel(low.y, -1.0f), texel(high.x, 2.0f), texel(high.y, 2.0f)};
}

void GlRenderer::DrawShadowMap(const RenderList& list, const glm::mat4& lightViewProjection) {
    m_Order.clear();
    for (const RenderList::Item& item : list.items) {
        // Flat shapes have no back faces to draw.
        if (item.castShadows && item.color.a >= 0.5f && item.shape != Shape::Plane && item.shape != Shape::Ring)
            m_Order.push_back(&item);
    }
    m_ShadowCasters.Split(m_Order, m_KeptCasters, m_MovingCasters, m_KeptChanges);
    if (m_KeptShadowFramebuffer == 0) {
        m_MovingCasters = m_Order;
        m_KeptCasters.clear();
    }
    // Back faces into the map keep the lit fronts free of self-shadowing.
    glCullFace(GL_FRONT);
    glUseProgram(m_DepthProgram);
    glUniformMatrix4fv(Location(m_DepthProgram, "uLightViewProjection"), 1, GL_FALSE, glm::value_ptr(lightViewProjection));
    glViewport(0, 0, m_ShadowMapSize, m_ShadowMapSize);
    const bool keep = !m_KeptCasters.empty();
    if (keep) {
        DrawKeptShadows(lightViewProjection);
    } else {
        m_KeptShadowsDrawn = false;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_ShadowFramebuffer);
    if (keep) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_KeptShadowFramebuffer);
        glBlitFramebuffer(0, 0, m_ShadowMapSize, m_ShadowMapSize, 0, 0, m_ShadowMapSize, m_ShadowMapSize,
                          GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    } else {
        glClear(GL_DEPTH_BUFFER_BIT);
    }
    std::stable_sort(m_MovingCasters.begin(), m_MovingCasters.end(), ByShape);
    DrawInstanced(m_MovingCasters);
    glCullFace(GL_BACK);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void GlRenderer::DrawItems(const RenderList& list, const glm::mat4& lightViewProjection, bool transparent) {
    glUseProgram(m_LitProgram);
    const glm::mat4 viewProjection = list.projection * list.view;
    glUniformMatrix4fv(Location(m_LitProgram, "uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    glUniformMatrix4fv(Location(m_LitProgram, "uLightViewProjection"), 1, GL_FALSE, glm::value_ptr(lightViewProjection));
    glUniform3fv(Location(m_LitProgram, "uLightDirection"), 1, glm::value_ptr(list.light.direction));
    glUniform3fv(Location(m_LitProgram, "uLightColor"), 1, glm::value_ptr(list.light.color));
    glUniform1f(Location(m_LitProgram, "uIntensity"), list.light.intensity);
    glUniform1f(Location(m_LitProgram, "uAmbient"), list.light.ambient);
    glUniform3fv(Location(m_LitProgram, "uSkyAmbient"), 1, glm::value_ptr(list.light.skyAmbient));
    glUniform3fv(Location(m_LitProgram, "uGroundAmbient"), 1, glm::value_ptr(list.light.groundAmbient));
    glUniform3fv(Location(m_LitProgram, "uCameraPosition"), 1, glm::value_ptr(list.cameraPosition));
    glUniform3fv(Location(m_LitProgram, "uFogColor"), 1, glm::value_ptr(list.sky.horizon));
    glUniform2f(Location(m_LitProgram, "uFog"), list.sky.enabled ? list.sky.fogStart : 0.0f,
                list.sky.enabled ? list.sky.fogEnd : 0.0f);
    glUniform1i(Location(m_LitProgram, "uShadows"), list.light.shadows && m_ShadowFramebuffer != 0 ? 1 : 0);
    glUniform1i(Location(m_LitProgram, "uShadowMap"), 0);
    const float texel = 1.0f / static_cast<float>(m_ShadowMapSize);
    glUniform2f(Location(m_LitProgram, "uShadowTexel"), texel, texel);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, m_ShadowTexture);

    m_Order.clear();
    for (const RenderList::Item& item : list.items) {
        if ((item.color.a < 1.0f) == transparent) m_Order.push_back(&item);
    }
    // See-through shapes far to near, so nearer ones blend over farther ones. Solid ones by shape,
    // each shape's near to far, so the depth test turns away what they hide before it is shaded.
    const auto distance = [&list](const RenderList::Item* item) {
        return glm::length(glm::vec3(item->model[3]) - list.cameraPosition);
    };
    std::sort(m_Order.begin(), m_Order.end(), [&](const RenderList::Item* a, const RenderList::Item* b) {
        if (transparent) return distance(a) > distance(b);
        return a->shape != b->shape ? a->shape < b->shape : distance(a) < distance(b);
    });
    DrawInstanced(m_Order);
}

void GlRenderer::DrawInstanced(const std::vector<const RenderList::Item*>& order) {
    m_Instances.clear();
    for (const RenderList::Item* item : order) {
        m_Instances.push_back({item->model, glm::inverseTranspose(glm::mat3(item->model)), item->color});
    }
    glBindBuffer(GL_ARRAY_BUFFER, m_InstanceBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_Instances.size() * sizeof(Instance)), m_Instances.data(),
                 GL_STREAM_DRAW);
    for (std::size_t first = 0; first < order.size();) {
        std::size_t end = first + 1;
        while (end < order.size() && order[end]->shape == order[first]->shape) ++end;
        const Mesh& mesh = m_Meshes[static_cast<std::size_t>(order[first]->shape)];
        glBindVertexArray(mesh.vertexArray);
        PointAtInstances(first * sizeof(Instance));
        glDrawElementsInstanced(GL_TRIANGLES, mesh.indexCount, GL_UNSIGNED_INT, nullptr, static_cast<GLsizei>(end - first));
        first = end;
    }
}

void GlRenderer::PointAtInstances(std::size_t offset) {
    const auto at = [offset](std::size_t field) { return reinterpret_cast<void*>(offset + field); };
    for (int column = 0; column < 4; ++column) {
        glVertexAttribPointer(kModelAttribute + column, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              at(offsetof(Instance, model) + sizeof(glm::vec4) * column));
    }
    for (int column = 0; column < 3; ++column) {
        glVertexAttribPointer(kNormalMatrixAttribute + column, 3, GL_FLOAT, GL_FALSE, sizeof(Instance),
                              at(offsetof(Instance, normalMatrix) + sizeof(glm::vec3) * column));
    }
    glVertexAttribPointer(kColorAttribute, 4, GL_FLOAT, GL_FALSE, sizeof(Instance), at(offsetof(Instance, color)));
}

void GlRenderer::DrawParticles(const RenderList& list, int height) {
    if (list.particles.empty()) return;
    std::vector<ParticleVertex> vertices;
    vertices.reserve(list.particles.size());
    for (const RenderList::Particle& particle : list.particles) {
        vertices.push_back({{particle.position.x, particle.position.y, particle.position.z},
                            particle.size,
                            {particle.color.r, particle.color.g, particle.color.b, particle.color.a}});
    }
    glBindBuffer(GL_ARRAY_BUFFER, m_ParticleBuffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(ParticleVertex)), vertices.data(),
                 GL_STREAM_DRAW);
    glUseProgram(m_ParticleProgram);
    const glm::mat4 viewProjection = list.projection * list.view;
    glUniformMatrix4fv(Location(m_ParticleProgram, "uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    // A world-sized point spans size * focal length pixels at distance 1.
    glUniform1f(Location(m_ParticleProgram, "uPixelsPerUnit"),
                list.projection[1][1] * 0.5f * static_cast<float>(height));
    glEnable(GL_PROGRAM_POINT_SIZE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glBindVertexArray(m_ParticleArray);
    glDrawArrays(GL_POINTS, 0, static_cast<GLsizei>(vertices.size()));
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

// Drawn first, over every pixel in place of a colour clear, and the shapes over it: a CPU renderer
// writes the sky's pixels faster than it tests each against the depth of the shapes drawn before.
void GlRenderer::DrawSky(const RenderList& list) {
    // The land is lit as an open upward face of the arena is, without shadows.
    const RenderList::Light& light = list.light;
    const float facing = std::max(-light.direction.y, 0.0f);
    const glm::vec3 ground =
        list.sky.ground * (light.ambient * light.skyAmbient + (1.0f - light.ambient) * facing * light.intensity * light.color);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glUseProgram(m_SkyProgram);
    const glm::mat4 inverse = glm::inverse(list.projection * list.view);
    glUniformMatrix4fv(Location(m_SkyProgram, "uInverseViewProjection"), 1, GL_FALSE, glm::value_ptr(inverse));
    glUniform3fv(Location(m_SkyProgram, "uCameraPosition"), 1, glm::value_ptr(list.cameraPosition));
    glUniform3fv(Location(m_SkyProgram, "uZenith"), 1, glm::value_ptr(list.sky.zenith));
    glUniform3fv(Location(m_SkyProgram, "uHorizon"), 1, glm::value_ptr(list.sky.horizon));
    glUniform3fv(Location(m_SkyProgram, "uGround"), 1, glm::value_ptr(ground));
    glUniform1f(Location(m_SkyProgram, "uGroundHeight"), list.sky.groundHeight);
    glUniform2f(Location(m_SkyProgram, "uFog"), list.sky.fogStart, list.sky.fogEnd);
    glUniform2i(Location(m_SkyProgram, "uGrid"), kSkyColumns, kSkyRows);
    glBindVertexArray(m_SkyArray);
    glDrawArrays(GL_TRIANGLES, 0, kSkyColumns * kSkyRows * 6);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
}

void GlRenderer::BindSceneTarget(int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, m_SceneFramebuffer);
    if (width == m_SceneWidth && height == m_SceneHeight) return;
    m_SceneWidth = width;
    m_SceneHeight = height;
    glBindTexture(GL_TEXTURE_2D, m_SceneColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindRenderbuffer(GL_RENDERBUFFER, m_SceneDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_SceneColor, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_SceneDepth);
    if (m_SmoothFramebuffer == 0) return;
    // Unsized and given blue first, its texels are stored blue first, as the stretch's fast path
    // on a CPU renderer requires.
    glBindTexture(GL_TEXTURE_2D, m_SmoothColor);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    glBindFramebuffer(GL_FRAMEBUFFER, m_SmoothFramebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_SmoothColor, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, m_SceneFramebuffer);
}

void GlRenderer::BindMultisampleTarget(int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, m_MultisampleFramebuffer);
    if (width == m_MultisampleWidth && height == m_MultisampleHeight) return;
    m_MultisampleWidth = width;
    m_MultisampleHeight = height;
    glBindRenderbuffer(GL_RENDERBUFFER, m_MultisampleColor);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, m_Samples, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, m_MultisampleDepth);
    glRenderbufferStorageMultisample(GL_RENDERBUFFER, m_Samples, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_MultisampleColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_MultisampleDepth);
}

void GlRenderer::DrawWorld(const RenderList& list, const Screen& screen) {
    DropStaleTextures();
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glDepthMask(GL_TRUE);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Meshes are wound so that cross(b - a, c - a) points outwards; in a left-handed view
    // space that is clockwise on screen.
    glFrontFace(GL_CW);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);

    const bool shadows = list.hasCamera && list.light.shadows && m_ShadowFramebuffer != 0;
    // The map is drawn with its own view of the light and kept with it, so a frame that reuses it
    // puts every shadow where it was one frame ago.
    if (!shadows) {
        m_ShadowMapAge = -1;
    } else if (m_ShadowMapAge < 0 || ++m_ShadowMapAge >= m_ShadowMapInterval) {
        m_ShadowViewProjection = LightViewProjection(list);
        DrawShadowMap(list, m_ShadowViewProjection);
        m_ShadowMapAge = 0;
    }
    const glm::mat4& lightViewProjection = m_ShadowViewProjection;

    const bool offscreen = m_SceneFramebuffer != 0;
    const auto side = [this](int pixels) {
        return std::max(1, static_cast<int>(std::lround(static_cast<float>(pixels) * m_RenderScale)));
    };
    const int width = offscreen ? side(screen.width) : screen.width;
    const int height = offscreen ? side(screen.height) : screen.height;
    if (offscreen) BindSceneTarget(width, height);
    const bool multisampled = m_Samples > 1 && list.hasCamera;
    if (multisampled) BindMultisampleTarget(width, height);
    glViewport(0, 0, width, height);
    glClearColor(list.clearColor.r, list.clearColor.g, list.clearColor.b, 1.0f);
    // The sky covers every pixel the colour clear would.
    const bool sky = list.hasCamera && list.sky.enabled;
    glClear(sky ? GL_DEPTH_BUFFER_BIT : GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (list.hasCamera) {
        if (sky) DrawSky(list);
        DrawItems(list, lightViewProjection, false);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
        DrawItems(list, lightViewProjection, true);
        DrawParticles(list, height);
        glDepthMask(GL_TRUE);
        glDisable(GL_BLEND);
        glDisable(GL_CULL_FACE);
        glBindVertexArray(0);
        glUseProgram(0);
    }
    if (multisampled) {
        // Resolved into the scene's colour, or straight into the window when not offscreen.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, m_MultisampleFramebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, offscreen ? m_SceneFramebuffer : 0);
        glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
    if (!offscreen) return;
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    // At the window's size the smoothing pass is the one that draws into it.
    const bool fullSize = width == screen.width && height == screen.height;
    const bool smooth = m_SmoothEdges && list.hasCamera;
    if (smooth) SmoothEdges(width, height, fullSize);
    if (smooth && fullSize) return;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, screen.width, screen.height);
    DrawFullScreen(m_PresentProgram, smooth ? m_SmoothColor : m_SceneColor);
}

void GlRenderer::SmoothEdges(int width, int height, bool intoWindow) {
    glBindFramebuffer(GL_FRAMEBUFFER, intoWindow ? 0 : m_SmoothFramebuffer);
    glViewport(0, 0, width, height);
    DrawFullScreen(m_SmoothProgram, m_SceneColor);
}

void GlRenderer::DrawFullScreen(unsigned program, unsigned texture) {
    glUseProgram(program);
    glUniform1i(Location(program, "uScene"), 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindVertexArray(m_PresentArray);
    glDrawArrays(GL_TRIANGLE_FAN, 0, 4);
    glBindVertexArray(0);
    glUseProgram(0);
}

void GlRenderer::DropStaleTextures() {
    for (auto entry = m_Textures.begin(); entry != m_Textures.end();) {
        if (entry->second.source.expired()) {
            glDeleteTextures(1, &entry->second.name);
            entry = m_Textures.erase(entry);
        } else {
            ++entry;
        }
    }
}

std::uintptr_t GlRenderer::TextureHandle(const std::shared_ptr<const Texture>& texture) {
    if (!texture) return 0;
    auto found = m_Textures.find(texture.get());
    // A new texture may sit at the address of one that is gone.
    if (found != m_Textures.end() && found->second.source.lock() == texture) return found->second.name;
    if (found != m_Textures.end()) {
        glDeleteTextures(1, &found->second.name);
        m_Textures.erase(found);
    }
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture->Width(), texture->Height(), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 texture->Pixels().data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    m_Textures[texture.get()] = CachedTexture{texture, name};
    return name;
}

void GlRenderer::MakeSceneTarget() {
    // Their storage follows the window's size, from the next frame on.
    glGenFramebuffers(1, &m_SceneFramebuffer);
    glGenTextures(1, &m_SceneColor);
    glBindTexture(GL_TEXTURE_2D, m_SceneColor);
    // Without mipmaps a texture is only complete with a filter that does not use them.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glGenRenderbuffers(1, &m_SceneDepth);
    glGenVertexArrays(1, &m_PresentArray);
    m_PresentProgram = Program(kPresentVertex, kPresentFragment, "present");
    if (!m_SmoothEdges) return;
    // The smoothing pass samples the scene between its pixels.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &m_SmoothFramebuffer);
    glGenTextures(1, &m_SmoothColor);
    glBindTexture(GL_TEXTURE_2D, m_SmoothColor);
    // Clamped as the stretch's fast path on a CPU renderer requires; the quad never samples past
    // an edge.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    m_SmoothProgram = Program(kPresentVertex, kSmoothFragment, "smooth edges");
}

void GlRenderer::SetRenderScale(float scale) {
    m_RenderScale = std::clamp(scale, kMinimumRenderScale, kMaximumRenderScale);
    // Once made, the scene target stays: at scale 1 the world is drawn into it at full size.
    if (m_RenderScale < 1.0f && m_SceneFramebuffer == 0) MakeSceneTarget();
}

FrameImage GlRenderer::ReadFrame(const Screen& screen) {
    FrameImage image;
    image.width = screen.width;
    image.height = screen.height;
    std::vector<std::uint8_t> bottomUp(static_cast<std::size_t>(screen.width) * screen.height * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, screen.width, screen.height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    image.rgba.resize(bottomUp.size());
    const std::size_t row = static_cast<std::size_t>(screen.width) * 4;
    for (int y = 0; y < screen.height; ++y) {
        std::copy_n(&bottomUp[static_cast<std::size_t>(screen.height - 1 - y) * row], row,
                    &image.rgba[static_cast<std::size_t>(y) * row]);
    }
    // The window has no use for alpha; a PNG with holes in it would look broken.
    for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    return image;
}

}  // namespace arena
