/*
 * Links a value to its component: construction registers it and keeps the index received, which
 * Publish later hands back.
 */
#include "platform/net/replicated_value.h"

#include "platform/net/net_component.h"

namespace arena {

ReplicatedValueBase::ReplicatedValueBase(NetComponent& owner)
    : m_Owner(owner), m_Index(owner.AddReplicatedValue(*this)) {}

bool ReplicatedValueBase::MayWrite() const { return !m_Owner.IsSpawned() || m_Owner.IsServer(); }

void ReplicatedValueBase::Publish() const { m_Owner.PublishValue(m_Index); }

}  // namespace arena
