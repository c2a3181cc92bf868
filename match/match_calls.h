#pragma once

#include "platform/net/remote_call_id.h"

namespace arena::match_calls {

// The match controller's remote calls.
inline constexpr RemoteCallId kDisplayAllScoreClientRpc{3916733709u, "DisplayAllScoreClientRpc"};
inline constexpr RemoteCallId kGameOverClientRpc{1270757876u, "GameOverClientRpc"};
inline constexpr RemoteCallId kSuccessClientRpc{2604181573u, "SuccessClientRpc"};
inline constexpr RemoteCallId kSayClientRpc{3051790391u, "SayClientRpc"};

}  // namespace arena::match_calls
