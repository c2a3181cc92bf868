#pragma once

#include <glm/glm.hpp>
#include <string_view>
#include <vector>

#include "scene_flow/map_info.h"

namespace arena {

// The world objects a level's cell codes place, and where.
class MapGrid {
public:
    // Which of the match controller's level templates a placement uses.
    enum class Piece { Box1, Box2, Tree2, Barrier, Crystal1, Crystal2 };

    struct Placement {
        Piece piece;
        glm::vec3 position;
        glm::vec3 eulerDegrees;
    };

    // Row r, column c lies at x = c - 6, z = 6 - r; cells are trimmed before they are
    // compared, and unknown codes place nothing.
    static std::vector<Placement> Placements(const MapInfo& map);
    static void AddCell(std::string_view cell, int row, int column, std::vector<Placement>& out);
};

}  // namespace arena
