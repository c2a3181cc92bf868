#pragma once

#include <string>

#include "platform/core/component.h"
#include "platform/core/engine.h"
#include "platform/ui/canvas.h"
#include "platform/ui/gui_rect.h"

namespace arena {

class UiContext;

// A control on the reference canvas. It shows while its object is active in the hierarchy and
// the component is enabled; widgets draw in the order of their objects' creation.
class Widget : public Component {
public:
    CanvasRect rect;

    // Where it is on the screen: on the open frame's canvas, else on the engine's screen size.
    GuiRect ScreenRect() const;

    void OnGuiPass() final;

protected:
    // Called inside an open GUI frame, with this widget's ImGui id pushed.
    virtual void Draw(UiContext& ui) = 0;
};

// Makes a scene object that holds one widget of type T placed at rect.
template <class T>
T& CreateWidget(Engine& engine, std::string name, const CanvasRect& rect, Transform* parent = nullptr) {
    T& widget = engine.CreateObject(std::move(name), parent).AddComponent<T>();
    widget.rect = rect;
    return widget;
}

}  // namespace arena
