#pragma once

#include <cstdint>

#include <glm/vec2.hpp>

namespace arena {

// What a press or release on a touch control was: a pointer (mouse or finger) at a screen
// position, or a key or gamepad button bound to the control.
struct PointerEventData {
    enum class Source { Pointer, Key, Gamepad };
    Source source = Source::Pointer;
    std::int64_t pointerId = 0;
    glm::vec2 position{0.0f};  // screen pixels, top-left origin; the control's centre for keys
};

// Implemented by components that sit on a touch control's object and want its presses.
class PointerHandler {
public:
    virtual void OnPointerDown(const PointerEventData& data) = 0;
    virtual void OnPointerUp(const PointerEventData& data) = 0;

protected:
    ~PointerHandler() = default;
};

}  // namespace arena
