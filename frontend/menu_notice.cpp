/*
 * Turns the end of a session into a line of text and keeps that line on a label for a limited
 * time. TextFor only builds the string; Show puts it up and stamps the time and frame, which
 * OnFrame and Dismiss then read to decide when to hide it. Whether a notice is up is not stored
 * separately: the active flag of the label's object is the record.
 */
#include "frontend/menu_notice.h"

#include "platform/core/engine.h"
#include "platform/ui/label.h"

namespace arena {

std::string MenuNotice::TextFor(const TextTable& texts, const SessionEnd& end, const std::string& address,
                                std::uint32_t ownVersion) {
    switch (end.cause) {
        case SessionEndCause::None:
        case SessionEndCause::Left:
            return {};
        case SessionEndCause::Unreachable:
            return texts.Format("notice.unreachable"_text, {address});
        case SessionEndCause::TimedOut:
            return texts.Get("notice.timed_out"_text);
        case SessionEndCause::ServerClosed:
            return texts.Get(kServerClosedText);
        case SessionEndCause::VersionMismatch:
            // The text receives end.detail first and ownVersion second, so its placeholders depend
            // on this order.
            return texts.Format("notice.version"_text, {std::to_string(end.detail), std::to_string(ownVersion)});
        case SessionEndCause::NotApproved:
            return texts.Get("notice.not_approved"_text);
        case SessionEndCause::ServerFull:
            return texts.Format("notice.full"_text, {std::to_string(end.detail)});
        case SessionEndCause::Unresolved:
            return texts.Format("notice.unresolved"_text, {address});
        case SessionEndCause::Kicked:
            return texts.Get(kKickedText);
        case SessionEndCause::Flooded:
            return texts.Get(kFloodedText);
    }
    // Reached only by a value outside the enumerators.
    return {};
}

void MenuNotice::Show(const std::string& text) {
    Label* label = m_Text.Get();
    // An empty text leaves a notice that is already up, and its timer, untouched.
    if (label == nullptr || text.empty()) return;
    label->text = text;
    label->Object().SetActive(true);
    m_ShownAt = GetEngine().GetTime().time;
    m_ShownFrame = GetEngine().GetTime().frameCount;
}

void MenuNotice::Dismiss() {
    // The action that put the notice up (a failed start) must not take it down again.
    if (GetEngine().GetTime().frameCount != m_ShownFrame) Hide();
}

bool MenuNotice::Showing() const {
    const Label* label = m_Text.Get();
    return label != nullptr && label->Object().ActiveSelf();
}

void MenuNotice::OnFrame() {
    // A notice shown at 10.0 goes in the first frame at 16.0 or later; another Show restarts the
    // count.
    if (Showing() && GetEngine().GetTime().time - m_ShownAt >= kSeconds) Hide();
}

void MenuNotice::Hide() {
    if (Label* label = m_Text.Get()) label->Object().SetActive(false);
}

}  // namespace arena
