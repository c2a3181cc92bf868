/*
 * Holds a remote call's identifier as one inline constant shared by its includers.
 */
#pragma once

#include "platform/net/remote_call_id.h"

namespace arena::world_calls {

inline constexpr RemoteCallId kPushServerRpc{2539279546u, "PushServerRpc", 48};

}  // namespace arena::world_calls
