#include <algorithm>

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/render/animator.h"
#include "platform/render/particle_system.h"
#include "platform/render/shape_renderer.h"
#include "platform/render/shape_tint.h"
#include "player/player_move.h"
#include "rules/game_names.h"
#include "world/overhead_bar.h"

namespace arena {

namespace {
const glm::vec4 kDeadNameColour(1.0f, 0.92156863f, 0.015686275f, 1.0f);
const glm::vec4 kAliveNameColour(1.0f, 1.0f, 1.0f, 1.0f);
// The local player's own name, in the colour of the ring under its character.
const glm::vec4 kOwnNameColour(0.45f, 1.0f, 0.85f, 1.0f);
constexpr float kBarFrameWidth = 82.0f;
constexpr float kWreckDarkness = 0.6f;
// A wreck tips over in this long, and puffs smoke this often.
constexpr float kWreckSeconds = 0.35f;
constexpr float kSmokeInterval = 0.2f;
}  // namespace

// What only this peer's screen shows of the character's state: all of it follows replicated
// values (health, the dead flag, carrying), so every peer shows the same.
void PlayerMove::OnPresent() {
    const float dt = GetEngine().GetTime().deltaTime;
    if (SceneObject* marker = m_OwnMarker.Get()) {
        if (marker->ActiveSelf() != OwnsThisCopy()) marker->SetActive(OwnsThisCopy());
    }
    if (ShapeTint* tint = m_Tint.Get()) tint->darkness = IsDeath ? kWreckDarkness : 0.0f;
    if (Animator* pose = animator.Get()) {
        pose->wreck = IsDeath ? std::min(1.0f, pose->wreck + dt / kWreckSeconds) : 0.0f;
    }
    if (ParticleSystem* smoke = m_WreckSmoke.Get(); smoke != nullptr && IsDeath) {
        m_SmokeWait -= dt;
        if (m_SmokeWait <= 0.0f) {
            smoke->Emit(1);
            m_SmokeWait = kSmokeInterval;
        }
    }

    // The server holds carried chips high over the character, where they read as a box
    // standing behind it; a stand-in on the hull shows them instead.
    const bool carrying = m_HasPicked.Value();
    if (SceneObject* look = m_CarriedLook.Get(); look != nullptr && look->ActiveSelf() != carrying) {
        look->SetActive(carrying);
    }
    Transform& self = GetTransform();
    std::erase_if(m_HiddenChips, [&self](const Ref<ShapeRenderer>& chip) {
        ShapeRenderer* shape = chip.Get();
        if (shape == nullptr) return true;
        // The chip is the shape's object or the nearest one above it with the chips' tag.
        const Transform* chipAt = &shape->GetTransform();
        while (chipAt != nullptr && !chipAt->Object().CompareTag(tags::kBox1)) chipAt = chipAt->Parent();
        if (chipAt != nullptr && chipAt->Parent() == &self) return false;
        shape->enabled = true;
        return true;
    });
    const auto hide = [this](SceneObject& part) {
        ShapeRenderer* shape = part.GetComponent<ShapeRenderer>();
        if (shape == nullptr || !shape->enabled) return;
        shape->enabled = false;
        m_HiddenChips.push_back(MakeRef(shape));
    };
    for (Transform* child : self.Children()) {
        if (!child->Object().CompareTag(tags::kBox1)) continue;
        hide(child->Object());
        for (Transform* part : child->Children()) hide(part->Object());
    }
}

// The name and health bar over the character, clear of those drawn before them.
void PlayerMove::OnGuiPass() {
    _playerName = PlayerName.Value().ToString();
    OverheadBar overhead(GetEngine(), GetTransform().PresentedPosition());
    overhead.StackClear(m_NameLabelOffset, _playerName, m_ResourceBarsOffset, {.width = kBarFrameWidth});
    const glm::vec4 colour = IsDeath ? kDeadNameColour : OwnsThisCopy() ? kOwnNameColour : kAliveNameColour;
    overhead.DrawName(m_NameLabelOffset, _playerName, colour);
    overhead.DrawHealth(m_ResourceBarsOffset, {.width = kBarFrameWidth}, Health.Value(), m_Box, m_Box1);
}

}  // namespace arena
