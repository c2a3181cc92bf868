#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "platform/net/net_component.h"

namespace arena {

// Animator synchronisation from the server: the server's copy sets bool parameters and plays
// states through this link, which drives the local animator through the two callbacks and
// repeats both on every client (a late joiner gets the current parameters with the spawn).
// It knows nothing of any animator class: whoever owns the animator fills in the callbacks.
// Parameter and state names reach the clients cut to FixedText32::kCapacity bytes.
class NetworkAnimatorLink : public NetComponent {
public:
    static const std::uint32_t kSetBoolMessageId;
    static const std::uint32_t kPlayMessageId;

    std::function<void(const std::string& parameter, bool value)> setBool;
    std::function<void(const std::string& state)> play;

    // On the server of a spawned object: applied here and sent to every client. Elsewhere
    // (or before the spawn) applied to this copy alone. Setting a parameter to the value it
    // has does nothing.
    void SetBool(const std::string& parameter, bool value);
    void Play(const std::string& state);
    // Plays on this copy alone, anywhere: for a state each peer derives from what it already
    // gets, which then costs no call.
    void PlayHere(const std::string& state) { ApplyPlay(state); }
    bool GetBool(const std::string& parameter) const;

    void OnCreate() override;
    void OnNetSpawn() override;

protected:
    void WriteExtraState(PayloadWriter& writer) const override;
    bool ReadExtraState(PayloadReader& reader) override;

private:
    void ApplyBool(const std::string& parameter, bool value);
    void ApplyPlay(const std::string& state);
    ClientRpcParams RemoteClients() const;

    std::map<std::string, bool> m_Bools;
};

}  // namespace arena
