/*
 * Carries a push from a peer to the server's copy of a chip: PushServerRpc sends it, and the
 * registered handler calls Push there.
 */
#include "world/breakable.h"

#include <cmath>

#include "platform/core/engine.h"
#include "platform/net/remote_call_table.h"
#include "platform/physics/rigid_body.h"
#include "world/world_calls.h"

namespace arena {

void Breakable::RegisterRemoteCalls(Engine& engine) {
    RemoteCallTable& calls = engine.PerEngine<RemoteCallTable>();
    // Every chip calls this on creation, so only the first one in an engine registers.
    if (calls.Contains(world_calls::kPushServerRpc)) return;
    calls.RegisterServerRpc<Breakable, glm::vec3>(world_calls::kPushServerRpc, true,
                                                  [](Breakable& self, const glm::vec3& dir) { self.Push(dir); });
}

void Breakable::OnCreate() { RegisterRemoteCalls(GetEngine()); }

void Breakable::OnNetSpawn() { rg = MakeRef(Object().GetComponent<RigidBody>()); }

void Breakable::PushServerRpc(const glm::vec3& dir) { SendServerRpc(world_calls::kPushServerRpc, dir); }

void Breakable::Push(const glm::vec3& dir) {
    // One NaN or infinite component refuses the whole push, since it would spread through the
    // body's velocity into its position.
    if (!std::isfinite(dir.x) || !std::isfinite(dir.y) || !std::isfinite(dir.z)) {
        GetEngine().GetLog().WarningLimited("Refused Breakable push", "Refused a chip's push: not a number");
        return;
    }
    // A direct change of velocity, not a force.
    if (RigidBody* body = rg.Get()) body->SetVelocity(dir);
}

}  // namespace arena
