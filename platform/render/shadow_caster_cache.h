#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/mat4x4.hpp>

#include "platform/render/primitive_mesh.h"
#include "platform/render/render_list.h"

namespace arena {

// Splits a frame's shadow casters into those whose depth a renderer may keep drawn from earlier
// frames and those it draws anew. A caster is kept once it is marked static and has been drawn in
// the same place for kSettleFrames calls in a row; the mark alone is not trusted, so a marked
// shape that moves (a crate knocked over) is drawn anew until it rests again.
class ShadowCasterCache {
public:
    static constexpr int kSettleFrames = 30;

    struct Placed {
        Shape shape;
        glm::mat4 model;
    };

    // Fills kept and moving from casters, each in the order given, and changed with the casters
    // that joined or left the kept set since the last call, where they were kept: the places
    // where whatever holds the kept casters' depth must be drawn again.
    void Split(const std::vector<const RenderList::Item*>& casters, std::vector<const RenderList::Item*>& kept,
               std::vector<const RenderList::Item*>& moving, std::vector<Placed>& changed);

private:
    struct Seen {
        Shape shape;
        glm::mat4 model;
        int stillCalls = 0;
        bool kept = false;
        std::uint64_t lastCall = 0;
    };
    // One entry per marked caster of the last call, so it grows no larger than a frame's list.
    std::unordered_map<const void*, Seen> m_Seen;
    std::uint64_t m_Calls = 0;
};

}  // namespace arena
