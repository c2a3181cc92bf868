/*
 * Passes a quit request from the user interface to the engine.
 */
#include "frontend/application_manager.h"

#include "platform/core/engine.h"

namespace arena {

void ApplicationManager::Quit() { GetEngine().Quit(); }

}  // namespace arena
