/*
 * Stores a text id and its values beside a widget, so the wording can be produced again whenever
 * the language changes. The typed setters all lead to On, which finds or adds the component,
 * replaces its id and values, and applies them at once. ApplyAll repeats that last step across the
 * engine's objects.
 */
#include "platform/ui/translated_text.h"

#include "platform/core/engine.h"
#include "platform/core/scene_object.h"
#include "platform/ui/button.h"
#include "platform/ui/label.h"
#include "platform/ui/text_field.h"
#include "platform/ui/touch_button.h"

namespace arena {

TranslatedText& TranslatedText::On(Component& widget, TextId id, std::vector<std::string> values) {
    SceneObject& object = widget.Object();
    TranslatedText* text = object.GetComponent<TranslatedText>();
    // An object's existing component is reused, so setting a second id replaces the first instead
    // of leaving two competing for the same widget.
    if (text == nullptr) text = &object.AddComponent<TranslatedText>();
    text->m_Id = std::string(id.id);
    text->m_Values = std::move(values);
    text->Apply();
    return *text;
}

// The public overloads accept only widget types that Apply can write to, whereas On takes any
// component.
TranslatedText& TranslatedText::Set(Label& label, TextId id, std::vector<std::string> values) {
    return On(label, id, std::move(values));
}

TranslatedText& TranslatedText::Set(Button& button, TextId id, std::vector<std::string> values) {
    return On(button, id, std::move(values));
}

TranslatedText& TranslatedText::Set(TextField& field, TextId id, std::vector<std::string> values) {
    return On(field, id, std::move(values));
}

TranslatedText& TranslatedText::Set(TouchButton& button, TextId id, std::vector<std::string> values) {
    return On(button, id, std::move(values));
}

void TranslatedText::ApplyAll(Engine& engine) {
    for (SceneObject* object : engine.Objects()) {
        if (TranslatedText* text = object->GetComponent<TranslatedText>()) text->Apply();
    }
}

void TranslatedText::Apply() {
    // The text is looked up and formatted anew on each call, from the stored id and values.
    const std::string shown = TextTable::Of(GetEngine()).Format(TextId{m_Id}, m_Values);
    SceneObject& object = Object();
    // Each kind is tested separately, so an object carrying both a label and a button gets the
    // same words in both.
    if (Label* label = object.GetComponent<Label>()) label->text = shown;
    if (Button* button = object.GetComponent<Button>()) button->caption = shown;
    // The placeholder is written and not the text, so a language change leaves what the player
    // typed alone.
    if (TextField* field = object.GetComponent<TextField>()) field->placeholder = shown;
    if (TouchButton* button = object.GetComponent<TouchButton>()) button->caption = shown;
}

}  // namespace arena
