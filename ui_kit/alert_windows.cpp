#include "ui_kit/alert_windows.h"

#include "ui_kit/named_colour.h"
#include "ui_kit/upper_case_filter.h"

namespace tlvn
{
namespace alert_windows_detail
{
namespace
{

juce::Colour named (const juce::String& name)
{
    auto& registry = ColourRegistry::the_registry();
    return registry.is_high_contrast_mode() ? registry._get_high_contrast_mode_clr (name) : registry._get_clr (name);
}

bool is_control (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c < 0xa0);
}

/** The name window, closed without an answer when the component it was opened for goes. */
class PresetNameWindow
    : public juce::AlertWindow
    , private juce::ComponentListener
{
public:
    PresetNameWindow (const juce::String& title, const juce::String& message, juce::Component* owner)
        : juce::AlertWindow (title, message, juce::MessageBoxIconType::QuestionIcon, nullptr)
        , _owner (owner)
    {
        if (owner != nullptr)
            owner->addComponentListener (this);
    }

    ~PresetNameWindow() override
    {
        if (auto* owner = _owner.getComponent())
            owner->removeComponentListener (this);
    }

private:
    void componentBeingDeleted (juce::Component&) override
    {
        // The page that asked is going (the editor closes): nobody is left to save the name. The
        // window goes at once; the modal manager then finds no window and no answer.
        delete this;
    }

    juce::Component::SafePointer<juce::Component> _owner;
};

} // namespace
} // namespace alert_windows_detail

juce::String AlertWindows::clean_preset_name (const juce::String& name)
{
    // The six the name format has always dropped, and the path separators: callers make a file
    // name of it, which must stay a direct child of their folder.
    const juce::String removed ("[]',.\"/\\");

    juce::String cleaned;
    for (auto c : name.toUpperCase())
    {
        if (removed.containsChar (c) || alert_windows_detail::is_control (c))
            continue;
        cleaned += juce::String::charToString (c);
    }
    return cleaned;
}

juce::AlertWindow* AlertWindows::show_name_window (const NameWindow& spec, juce::Rectangle<int> area,
                                                  std::function<void (const juce::String& typed)> on_ok,
                                                  juce::Component* owner)
{
    using alert_windows_detail::named;
    jassert (on_ok);

    auto* window = new alert_windows_detail::PresetNameWindow (spec.title, spec.message, owner);

    window->setColour (juce::AlertWindow::backgroundColourId, named ("panel_back_clr"));
    window->setColour (juce::AlertWindow::textColourId, named (spec.text_clr));
    window->setColour (juce::AlertWindow::outlineColourId, named (spec.frame_clr));

    // On the default look-and-feel, before the field exists: the field takes its outline from the
    // combo box colour when it is added.
    auto& laf = juce::LookAndFeel::getDefaultLookAndFeel();
    laf.setColour (juce::TextButton::buttonColourId, named ("panel_back_clr"));
    laf.setColour (juce::ComboBox::outlineColourId, named ("shade3"));
    laf.setColour (juce::TextEditor::outlineColourId, named (spec.field_outline_clr));
    laf.setColour (juce::TextEditor::backgroundColourId, named ("shade1"));
    laf.setColour (juce::TextEditor::textColourId, named (spec.field_text_clr));
    laf.setColour (juce::TextEditor::highlightColourId, named ("shade4"));

    window->addTextEditor (spec.field, spec.proposed, {}, false);
    if (auto* field = window->getTextEditor (spec.field))
        field->setInputFilter (new UpperCaseFilter (max_preset_name_length, preset_name_characters), true);

    window->addButton ("OK", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("CANCEL", -1, spec.escape_cancels ? juce::KeyPress (juce::KeyPress::escapeKey) : juce::KeyPress());

    window->setCentrePosition (area.getX() + area.getWidth() / 2, area.getY() + area.getHeight() / 2);

    const juce::Component::SafePointer<juce::AlertWindow> safe (window);
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create ([safe, on_ok, field = spec.field] (int result) {
                                 // No window: it closed because its owner went, with no answer.
                                 if (safe == nullptr || result == -1)
                                     return;
                                 on_ok (safe->getTextEditorContents (field));
                             }),
                             true);
    return window;
}

void AlertWindows::show_get_preset_name_window (const juce::String& title, const juce::String& message,
                                                const juce::String& proposed_name, juce::Rectangle<int> area,
                                                std::function<void (const juce::String&)> callback,
                                                juce::Component* owner)
{
    NameWindow window;
    window.title = title;
    window.message = message;
    window.field = "preset_name";
    window.proposed = proposed_name;
    show_name_window (
        window, area,
        [callback] (const juce::String& typed) {
            const auto name = clean_preset_name (typed);
            if (name.isNotEmpty() && callback)
                callback (name);
        },
        owner);
}

} // namespace tlvn
