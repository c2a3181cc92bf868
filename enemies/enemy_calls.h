/*
 * Names the death call that an Enemy sends to its clients.
 */
#pragma once

#include "platform/net/remote_call_id.h"

namespace arena::enemy_calls {

inline constexpr RemoteCallId kEnemyDeathClientRpc{1146675520u, "EnemyDeathClientRpc", 56};

}  // namespace arena::enemy_calls
