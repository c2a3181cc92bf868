/*
 * Forwards the frame hooks to the engine's current runtime, looked up anew in each hook, so that
 * without one they do nothing.
 */
#include "platform/net/network_system.h"

#include "platform/core/engine.h"
#include "platform/net/network_runtime.h"

namespace arena {

void NetworkSystem::BeforeFrame() {
    if (NetworkRuntime* runtime = NetworkRuntime::Current(m_Engine)) runtime->ReceiveIncoming();
}

void NetworkSystem::AfterFrame() {
    NetworkRuntime* runtime = NetworkRuntime::Current(m_Engine);
    if (runtime == nullptr) return;
    runtime->SendOutgoing();
    // With presentation, BeforePresentation moves the copies; without this check they would move
    // twice a frame.
    if (!m_Engine.RunsPresentation()) runtime->InterpolateRemoteCopies();
}

void NetworkSystem::BeforePresentation() {
    if (NetworkRuntime* runtime = NetworkRuntime::Current(m_Engine)) runtime->InterpolateRemoteCopies();
}

}  // namespace arena
