/*
 * Gives the controller's client calls one shared set of constants, so that registering a call and
 * sending it use the same id.
 */
#pragma once

#include "platform/net/remote_call_id.h"

namespace arena::match_calls {

// The match controller's remote calls.
inline constexpr RemoteCallId kDisplayAllScoreClientRpc{3916733709u, "DisplayAllScoreClientRpc", 64};
inline constexpr RemoteCallId kGameOverClientRpc{1270757876u, "GameOverClientRpc", 65};
inline constexpr RemoteCallId kSuccessClientRpc{2604181573u, "SuccessClientRpc", 66};
inline constexpr RemoteCallId kSayClientRpc{3051790391u, "SayClientRpc", 67};

}  // namespace arena::match_calls
