#pragma once

#include <string_view>

namespace arena {

// Every character beyond ASCII that the game's texts use, once each, as UTF-8. Generated at
// build time from the game's text tables and sources; the presentation layer is given them,
// so the font atlas holds these glyphs and no others.
std::string_view GameGlyphs();

}  // namespace arena
