#include "platform/net/remote_call_table.h"

namespace arena {

const RemoteCallTable::Entry* RemoteCallTable::Find(std::uint32_t messageId) const {
    const auto found = m_Entries.find(messageId);
    return found == m_Entries.end() ? nullptr : &found->second;
}

}  // namespace arena
