/*
 * Gives each remote call of the character one constant, which PlayerMove uses to register the
 * handler and to send, so both ends name the same call.
 */
#pragma once

#include "platform/net/remote_call_id.h"

namespace arena::player_calls {

// The character's remote calls.
inline constexpr RemoteCallId kSetCharacterEnabledServerRpc{3615505337u, "SetCharacterEnabledServerRpc", 32};
inline constexpr RemoteCallId kSetSpawnClientRpc{2461932029u, "SetSpawnClientRpc", 33};
inline constexpr RemoteCallId kPickupObjServerRpc{3503042086u, "PickupObjServerRpc", 34};
inline constexpr RemoteCallId kDropObjServerRpc{1582558202u, "DropObjServerRpc", 35};
inline constexpr RemoteCallId kFireServerRpc{4133449768u, "FireServerRpc", 36};
inline constexpr RemoteCallId kRunServerRpc{2840710486u, "RunServerRpc", 37};
inline constexpr RemoteCallId kNotifyGameOverClientRpc{3829983222u, "NotifyGameOverClientRpc", 38};
inline constexpr RemoteCallId kPushServerRpc{789013858u, "PushServerRpc", 39};
inline constexpr RemoteCallId kDestroyPrizeServerRpc{4054336339u, "DestroyPrizeServerRpc", 40};
// RegisterRemoteCalls looks for this id to tell whether the whole set is in the table, so it has
// to be the last one registered.
inline constexpr RemoteCallId kSetHealthServerRpc{1538559859u, "SetHealthServerRpc", 41};

}  // namespace arena::player_calls
