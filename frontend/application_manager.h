#pragma once

#include "platform/core/component.h"

namespace arena {

// For buttons whose only job is to leave the application.
class ApplicationManager : public Component {
public:
    void Quit();
};

}  // namespace arena
