#pragma once

#include <string>
#include <vector>

#include "platform/core/component.h"
#include "platform/core/text_table.h"

namespace arena {

class Button;
class Engine;
class Label;
class TextField;
class TouchButton;

// Keeps the text of the label, the caption of the button or touch button, or the placeholder of the text field
// on its object in the engine's current language: set once by id, it changes with the language.
class TranslatedText : public Component {
public:
    static TranslatedText& Set(Label& label, TextId id, std::vector<std::string> values = {});
    static TranslatedText& Set(Button& button, TextId id, std::vector<std::string> values = {});
    static TranslatedText& Set(TextField& field, TextId id, std::vector<std::string> values = {});
    static TranslatedText& Set(TouchButton& button, TextId id, std::vector<std::string> values = {});
    // Every translated text of the engine, shown or not, again in the current language.
    static void ApplyAll(Engine& engine);

    const std::string& Id() const { return m_Id; }
    // Writes the text into the widget now.
    void Apply();

private:
    static TranslatedText& On(Component& widget, TextId id, std::vector<std::string> values);

    std::string m_Id;
    std::vector<std::string> m_Values;
};

}  // namespace arena
