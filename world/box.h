#pragma once

#include <vector>

#include "platform/core/ref.h"
#include "platform/net/net_component.h"

namespace arena {

class SceneObject;
class Template;

// A box that, spawned on the server, creates its four chips and joins them into one rigid
// ring. Clients see the chips through replication only.
class Box : public NetComponent {
public:
    static constexpr const char* kNetworkTypeName = "Box";

    // The chip templates; a box has exactly four.
    std::vector<const Template*> m_Chips;
    // The chips that belong to the box now; filled at spawn on the server only. A chip
    // destroyed by a hit reads null.
    std::vector<Ref<SceneObject>> m_GoList;

    void OnNetSpawn() override;
};

}  // namespace arena
