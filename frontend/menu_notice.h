#pragma once

#include <cstdint>
#include <string>

#include "platform/core/component.h"
#include "platform/core/ref.h"
#include "platform/core/text_table.h"
#include "platform/net/session_manager.h"

namespace arena {

class Label;

// A line on the start menu that tells the player why the last session ended. It goes away by
// itself after kSeconds, or at the player's next action; it belongs to its menu, so it never
// follows the player onto another screen.
class MenuNotice : public Component {
public:
    static constexpr double kSeconds = 6.0;
    static constexpr TextId kServerClosedText = "notice.server_closed"_text;
    static constexpr TextId kKickedText = "notice.kicked"_text;
    static constexpr TextId kFloodedText = "notice.flooded"_text;

    // Set in the scene; the label's object is shown while a notice is up.
    Ref<Label> m_Text;

    // What the player is told for a session that ended this way; empty when nothing went wrong.
    // address is where the client tried to go, ownVersion the protocol version it speaks.
    static std::string TextFor(const TextTable& texts, const SessionEnd& end, const std::string& address,
                               std::uint32_t ownVersion);

    void Show(const std::string& text);
    // The player did something: a notice from an earlier frame goes away.
    void Dismiss();
    bool Showing() const;

    void OnFrame() override;

private:
    void Hide();

    double m_ShownAt = 0.0;
    long long m_ShownFrame = -1;
};

}  // namespace arena
