#pragma once

#include <optional>
#include <string>

#include "scene_flow/map_list.h"

namespace arena {

// Turns the level catalogue's text into a MapList. Line breaks are removed before parsing, so
// a row string may be written across lines; errors name the byte, line and column of the file.
class MapListReader {
public:
    struct Result {
        std::optional<MapList> mapList;
        std::string text;   // the text without its line breaks
        std::string error;  // why mapList is empty, without the file name
    };

    static Result Parse(const std::string& fileText);
};

}  // namespace arena
