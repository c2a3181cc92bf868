#pragma once

#include "platform/net/remote_call_id.h"

namespace arena::player_calls {

// The character's remote calls.
inline constexpr RemoteCallId kSetCharacterEnabledServerRpc{3615505337u, "SetCharacterEnabledServerRpc"};
inline constexpr RemoteCallId kSetSpawnClientRpc{2461932029u, "SetSpawnClientRpc"};
inline constexpr RemoteCallId kPickupObjServerRpc{3503042086u, "PickupObjServerRpc"};
inline constexpr RemoteCallId kDropObjServerRpc{1582558202u, "DropObjServerRpc"};
inline constexpr RemoteCallId kFireServerRpc{4133449768u, "FireServerRpc"};
inline constexpr RemoteCallId kRunServerRpc{2840710486u, "RunServerRpc"};
inline constexpr RemoteCallId kNotifyGameOverClientRpc{3829983222u, "NotifyGameOverClientRpc"};
inline constexpr RemoteCallId kPushServerRpc{789013858u, "PushServerRpc"};
inline constexpr RemoteCallId kDestroyPrizeServerRpc{4054336339u, "DestroyPrizeServerRpc"};
inline constexpr RemoteCallId kSetHealthServerRpc{1538559859u, "SetHealthServerRpc"};

}  // namespace arena::player_calls
