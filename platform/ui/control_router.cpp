/*
 * Delivers one frame of pointer, key and gamepad events to the joysticks and touch buttons in the
 * scene. Route first lets TouchControls look at the input, then handles pointer events in order,
 * then button edges. A pointer going down is offered to the controls under it until one takes it;
 * later moves and lifts are matched by pointer id instead of position. Presses depend on what is
 * shown, while releases do not.
 */
#include "platform/ui/control_router.h"

#include "platform/core/engine.h"
#include "platform/input/input_state.h"
#include "platform/ui/canvas.h"
#include "platform/ui/joystick.h"
#include "platform/ui/touch_button.h"
#include "platform/ui/touch_controls.h"

namespace arena {

namespace {

// Both the component's own switch and its object's place in the hierarchy must be on.
bool Shown(const Component& component) {
    return component.enabled && component.Object().ActiveInHierarchy();
}

void PointerDown(const std::vector<SceneObject*>& objects, const PointerEvent& event, const Canvas& canvas) {
    // The control drawn last is on top.
    for (auto at = objects.rbegin(); at != objects.rend(); ++at) {
        for (const auto& component : (*at)->Components()) {
            if (!Shown(*component)) continue;
            if (auto* joystick = dynamic_cast<Joystick*>(component.get())) {
                const GuiRect area = canvas.ToScreen(joystick->rect);
                // A stick already held by one finger lets a second finger fall through to whatever
                // lies beneath it.
                if (!area.Contains(event.position) || joystick->IsDragged()) continue;
                joystick->PointerDown(event.pointerId, event.position, area);
                // Returning here gives the press to one control only, even where several overlap.
                return;
            }
            if (auto* button = dynamic_cast<TouchButton*>(component.get())) {
                if (!canvas.ToScreen(button->rect).Contains(event.position)) continue;
                button->Press({PointerEventData::Source::Pointer, event.pointerId, event.position});
                return;
            }
        }
    }
}

// Moves and lifts reach whoever holds the pointer, shown or not, so nothing stays held.
void PointerFollow(const std::vector<SceneObject*>& objects, const PointerEvent& event, const Canvas& canvas) {
    for (SceneObject* object : objects) {
        for (const auto& component : object->Components()) {
            if (auto* joystick = dynamic_cast<Joystick*>(component.get())) {
                // Matching by id keeps a drag going after the finger has left the pad's rectangle.
                if (!joystick->HoldsPointer(event.pointerId)) continue;
                if (event.kind == PointerEvent::Kind::Up) {
                    joystick->PointerUp(event.pointerId);
                } else {
                    joystick->PointerMove(event.pointerId, event.position, canvas.ToScreen(joystick->rect));
                }
            } else if (auto* button = dynamic_cast<TouchButton*>(component.get())) {
                if (event.kind == PointerEvent::Kind::Up && button->HoldsPointer(event.pointerId)) {
                    button->Release({PointerEventData::Source::Pointer, event.pointerId, event.position});
                }
            }
        }
    }
}

// Unlike a pointer press, an edge goes to each button bound to its code, so one key can work
// several buttons.
void Edge(const std::vector<SceneObject*>& objects, const ButtonEdge& edge, const Canvas& canvas) {
    const bool isKey = edge.source == ButtonEdge::Source::Key;
    for (SceneObject* object : objects) {
        for (const auto& component : object->Components()) {
            auto* button = dynamic_cast<TouchButton*>(component.get());
            if (button == nullptr) continue;
            // The key and the gamepad button are optional; each is tested for presence before it
            // is read, and an unset one matches nothing.
            const bool bound = isKey ? button->key && *button->key == edge.code
                                     : button->gamepadButton && *button->gamepadButton == edge.code;
            if (!bound) continue;
            // There is no real pointer here, so the key or button code serves as the pointer id
            // and the control's centre as the position. Press and Release get the same id for the
            // same key.
            const PointerEventData data{isKey ? PointerEventData::Source::Key : PointerEventData::Source::Gamepad,
                                        edge.code, canvas.ToScreen(button->rect).Centre()};
            if (edge.down) {
                if (Shown(*button)) button->Press(data);
            } else {
                // Sent without checking Shown, so a button hidden while its key is down still gets
                // the release.
                button->Release(data);
            }
        }
    }
}

}  // namespace

void ControlRouter::Route(Engine& engine, const InputState& input, const Canvas& canvas, bool pointerBlocked) {
    TouchControls& touch = TouchControls::Of(engine);
    // First, so the finger that brings the controls up can already press one.
    touch.Notice(input);
    // A copy of the list, so the loops do not depend on the engine's own list staying unchanged
    // while events are delivered.
    const std::vector<SceneObject*> objects = engine.Objects();
    for (const PointerEvent& event : input.PointerEvents()) {
        if (event.kind == PointerEvent::Kind::Down) {
            // Blocking stops new presses only. A drag begun earlier still gets its moves and its
            // lift.
            if (!pointerBlocked && touch.Shown()) PointerDown(objects, event, canvas);
        } else {
            PointerFollow(objects, event, canvas);
        }
    }
    // Keys and gamepad buttons work whether or not the touch controls are shown or the pointer is
    // blocked.
    for (const ButtonEdge& edge : input.ButtonEdges()) Edge(objects, edge, canvas);
}

}  // namespace arena
