#pragma once

#include "platform/net/remote_call_id.h"

namespace arena::combat_calls {

// A player projectile's reports, from its owner to the server.
inline constexpr RemoteCallId kDestroyBulletServerRpc{218633468u, "DestroyBulletServerRpc", 16};
inline constexpr RemoteCallId kMissileExplosioinServerRpc{3225787499u, "MissileExplosioinServerRpc", 17};
inline constexpr RemoteCallId kHitEnemyServerRpc{838658431u, "HitEnemyServerRpc", 18};
inline constexpr RemoteCallId kBox1ExplosioinServerRpc{2983554222u, "Box1ExplosioinServerRpc", 19};
inline constexpr RemoteCallId kCrystalExplosioinServerRpc{3678828744u, "CrystalExplosioinServerRpc", 20};

// The effects object's calls, from the server to every client.
inline constexpr RemoteCallId kMissileExplosioinClientRpc{1430278047u, "MissileExplosioinClientRpc", 21};
inline constexpr RemoteCallId kBox1ExplosioinClientRpc{3721851429u, "Box1ExplosioinClientRpc", 22};
inline constexpr RemoteCallId kAddPrizeEffectClientRpc{3868476072u, "AddPrizeEffectClientRpc", 23};
inline constexpr RemoteCallId kCrystalExplosioinClientRpc{3510831153u, "CrystalExplosioinClientRpc", 24};

}  // namespace arena::combat_calls
