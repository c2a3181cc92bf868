#include "platform/net/network_system.h"

#include "platform/net/network_runtime.h"

namespace arena {

void NetworkSystem::BeforeFrame() {
    if (NetworkRuntime* runtime = NetworkRuntime::Current(m_Engine)) runtime->ReceiveIncoming();
}

void NetworkSystem::AfterFrame() {
    if (NetworkRuntime* runtime = NetworkRuntime::Current(m_Engine)) runtime->SendOutgoing();
}

}  // namespace arena
