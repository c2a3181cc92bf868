/*
 * Looks up an engine's Screen through its PerEngine storage.
 */
#include "platform/render/screen.h"

#include "platform/core/engine.h"

namespace arena {

Screen& Screen::Of(Engine& engine) {
    return engine.PerEngine<Screen>();
}

}  // namespace arena
