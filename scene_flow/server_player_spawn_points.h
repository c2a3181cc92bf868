#pragma once

#include "platform/core/component.h"

namespace arena {

// A marker that scenes may place; nothing looks for it.
class ServerPlayerSpawnPoints : public Component {};

}  // namespace arena
