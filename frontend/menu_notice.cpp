#include "frontend/menu_notice.h"

#include "platform/core/engine.h"
#include "platform/ui/label.h"

namespace arena {

std::string MenuNotice::TextFor(const SessionEnd& end, const std::string& address, std::uint32_t ownVersion) {
    switch (end.cause) {
        case SessionEndCause::None:
        case SessionEndCause::Left:
            return {};
        case SessionEndCause::Unreachable:
            return "连接超时：" + address + " 没有回应";
        case SessionEndCause::TimedOut:
            return "连接超时";
        case SessionEndCause::ServerClosed:
            return kServerClosedText;
        case SessionEndCause::VersionMismatch:
            return "连接被拒绝：游戏版本不同（服务器 " + std::to_string(end.detail) + "，本机 " +
                   std::to_string(ownVersion) + "）";
        case SessionEndCause::NotApproved:
            return "连接被拒绝：服务器不让加入";
        case SessionEndCause::ServerFull:
            return "连接被拒绝：服务器已满（最多 " + std::to_string(end.detail) + " 人）";
        case SessionEndCause::Unresolved:
            return "找不到主机：" + address;
        case SessionEndCause::Kicked:
            return kKickedText;
        case SessionEndCause::Flooded:
            return kFloodedText;
    }
    return {};
}

void MenuNotice::Show(const std::string& text) {
    Label* label = m_Text.Get();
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
    if (Showing() && GetEngine().GetTime().time - m_ShownAt >= kSeconds) Hide();
}

void MenuNotice::Hide() {
    if (Label* label = m_Text.Get()) label->Object().SetActive(false);
}

}  // namespace arena
