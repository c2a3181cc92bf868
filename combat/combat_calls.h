#pragma once

#include "platform/net/remote_call_id.h"

namespace arena::combat_calls {

// A player projectile's reports, from its owner to the server.
inline constexpr RemoteCallId kDestroyBulletServerRpc{218633468u, "DestroyBulletServerRpc"};
inline constexpr RemoteCallId kMissileExplosioinServerRpc{3225787499u, "MissileExplosioinServerRpc"};
inline constexpr RemoteCallId kHitEnemyServerRpc{838658431u, "HitEnemyServerRpc"};
inline constexpr RemoteCallId kBox1ExplosioinServerRpc{2983554222u, "Box1ExplosioinServerRpc"};
inline constexpr RemoteCallId kCrystalExplosioinServerRpc{3678828744u, "CrystalExplosioinServerRpc"};

// The effects object's calls, from the server to every client.
inline constexpr RemoteCallId kMissileExplosioinClientRpc{1430278047u, "MissileExplosioinClientRpc"};
inline constexpr RemoteCallId kBox1ExplosioinClientRpc{3721851429u, "Box1ExplosioinClientRpc"};
inline constexpr RemoteCallId kAddPrizeEffectClientRpc{3868476072u, "AddPrizeEffectClientRpc"};
inline constexpr RemoteCallId kCrystalExplosioinClientRpc{3510831153u, "CrystalExplosioinClientRpc"};

}  // namespace arena::combat_calls
