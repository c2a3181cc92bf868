#include "app/status_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/core/engine.h"
#include "platform/net/network_runtime.h"

namespace arena {

void StatusFile::AfterFrame() {
    const double now = m_Engine.GetTime().time;
    if (m_LastWrite >= 0.0 && now - m_LastWrite < 1.0) return;
    m_LastWrite = now;
    Write();
}

bool StatusFile::Write() {
    nlohmann::json status;
    status["scene"] = m_Engine.GetScenes().ActiveSceneName();
    nlohmann::json clients = nlohmann::json::array();
    std::size_t spawned = 0;
    if (const NetworkRuntime* runtime = NetworkRuntime::Current(m_Engine)) {
        if (runtime->IsServer()) {
            for (const ClientId client : runtime->ConnectedClientIds()) clients.push_back(client);
        } else if (runtime->IsConnectedClient()) {
            clients.push_back(runtime->LocalClientId());
        }
        spawned = runtime->SpawnedObjects().size();
    }
    status["clients"] = clients;
    status["spawned_objects"] = spawned;
    const std::string text = status.dump() + "\n";

    // Write beside the target, flush to disk, then rename over it.
    const std::filesystem::path temporary = m_Path.string() + ".tmp";
    int error = 0;
    FILE* file = std::fopen(temporary.c_str(), "wb");
    bool written = file != nullptr && std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
                   std::fflush(file) == 0 && ::fsync(::fileno(file)) == 0;
    if (!written) error = errno;
    if (file != nullptr && std::fclose(file) != 0 && written) {
        error = errno;
        written = false;
    }
    if (written && std::rename(temporary.c_str(), m_Path.c_str()) != 0) {
        error = errno;
        written = false;
    }
    if (!written && !m_Reported) {
        m_Reported = true;
        m_Engine.GetLog().Error("Cannot write the status file " + m_Path.string() + ": " + std::strerror(error));
    }
    return written;
}

}  // namespace arena
