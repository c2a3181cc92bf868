#include "scene_flow/map_list_reader.h"

#include <algorithm>
#include <vector>

namespace arena {

namespace {
// Removes CR and LF, remembering where each kept byte was in the original text so a parse
// error can name the byte the author sees in the file.
std::string StripLineBreaks(const std::string& text, std::vector<std::size_t>& originalOffsets) {
    std::string stripped;
    stripped.reserve(text.size());
    originalOffsets.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') continue;
        stripped.push_back(text[i]);
        originalOffsets.push_back(i);
    }
    originalOffsets.push_back(text.size());
    return stripped;
}

std::string LineAndColumn(const std::string& text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            lineStart = i + 1;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(offset - lineStart + 1);
}

// The library's message names a position in the text without line breaks; keep only its reason.
std::string ParseErrorReason(const nlohmann::json::parse_error& error) {
    const std::string message = error.what();
    const std::size_t column = message.find("column ");
    const std::size_t colon = message.find(": ", column == std::string::npos ? 0 : column);
    return colon == std::string::npos ? message : message.substr(colon + 2);
}
}  // namespace

MapListReader::Result MapListReader::Parse(const std::string& fileText) {
    Result result;
    std::vector<std::size_t> originalOffsets;
    result.text = StripLineBreaks(fileText, originalOffsets);
    try {
        result.mapList = nlohmann::json::parse(result.text).get<MapList>();
    } catch (const nlohmann::json::parse_error& error) {
        const std::size_t at = std::min<std::size_t>(error.byte == 0 ? 0 : error.byte - 1, originalOffsets.size() - 1);
        result.error = "is not valid JSON at byte " + std::to_string(originalOffsets[at]) + " (" +
                       LineAndColumn(fileText, originalOffsets[at]) + "): " + ParseErrorReason(error);
    } catch (const nlohmann::json::exception& error) {
        result.error = std::string("does not hold a level list: ") + error.what();
    }
    return result;
}

}  // namespace arena
