#pragma once

#include <vector>

#include "platform/core/component.h"
#include "platform/core/event.h"
#include "platform/core/ref.h"
#include "platform/core/text_table.h"

namespace arena {

class Label;
class SceneObject;

// Shows the player that a join is under way, with a cancel button, in place of the menu panels
// it started from. When the attempt ends without the server taking the player in (cancelled,
// refused, timed out), those panels come back, so the menu stays usable.
class JoinProgress : public Component {
public:
    static constexpr TextId kConnectingText = "join.connecting"_text;
    static constexpr TextId kJoinedText = "join.joined"_text;

    // Set in the scene: the panel shown while connecting, its text, and the menu panels it covers.
    Ref<SceneObject> m_Panel;
    Ref<Label> m_Text;
    std::vector<Ref<SceneObject>> m_Covered;
    // The attempt ended without a match; the covered panels are back.
    Event<> onGaveUp;

    bool Connecting() const { return m_Active; }
    // Stops the attempt.
    void Cancel();

    void OnFrame() override;

private:
    void Begin();
    void End();

    bool m_Active = false;
    std::vector<Ref<SceneObject>> m_Hidden;
};

}  // namespace arena
