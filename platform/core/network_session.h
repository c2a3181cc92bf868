#pragma once

#include <cstdint>
#include <string>

#include "platform/core/event.h"
#include "platform/core/scene_manager.h"

namespace arena {

// What scene flow needs of a running network session; the network runtime provides it.
class NetworkSession {
public:
    virtual ~NetworkSession() = default;
    virtual bool IsListening() const = 0;
    virtual std::size_t ConnectedClientCount() const = 0;
    // On the server: load the scene in single mode here and on every connected client.
    virtual void LoadSceneForAll(const std::string& sceneName) = 0;
    // Loads the scene in single mode on this peer alone, also on a server.
    virtual void LoadSceneHere(int buildIndex) = 0;
    // (client id, scene name, mode), once per peer that finished a networked load.
    virtual Event<std::uint64_t, const std::string&, LoadSceneMode>& LoadComplete() = 0;
};

}  // namespace arena
