#pragma once

#include "core/signal.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn
{

class PluginUi;

/** A multi-line text field that is always an editor (the preset notes). Return starts a new
    line; the owner reads the text when the field loses the focus or follows it while typing.
    While the field has the focus, a press anywhere else in the editor takes the focus away (and
    still reaches what was pressed), so a click beside the field commits the notes.
    Colours are named colours, resolved whenever the focus changes or the field is laid out.
    Message thread only. */
class TextEdit
    : public juce::TextEditor
    , public Layoutable
    , public juce::TextEditor::Listener
{
public:
    explicit TextEdit (PluginUi* plugin_ui);
    ~TextEdit() override;

    /** Applies the colours for the current focus state to the field and all of its text. */
    void update_clrs();

    /** The font height the field uses at its current height: "text_h" of it, with no minimum. */
    float font_height() const { return (float) getHeight() * _text_h; }

    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;
    void resized() override;

    void textEditorTextChanged (juce::TextEditor&) override;

    // Layout-script keys.
    NamedColour _text_clr { "shade5" };
    NamedColour _text_edit_clr { "shade9" };
    NamedColour _edit_frame_clr { "shade9" };
    juce::String _empty_txt { "ENTER TEXT" };
    float _text_h = 0.1f;
    float _escape_unfocus = 0.0f;
    float _return_unfocus = 0.0f;

    NamedColour _placeholder_clr { "shade5" };
    NamedColour _invisible_clr { "invisible" };

    bool has_focus = false;

    Signal<juce::String> _on_text_changed { "TextEdit::_on_text_changed" };
    Signal<juce::String> _on_focus_lost { "TextEdit::_on_focus_lost" };

private:
    /** Watches presses anywhere on the desktop while the field has the focus. */
    struct PressElsewhere : juce::MouseListener
    {
        explicit PressElsewhere (TextEdit& owner)
            : field (owner)
        {
        }
        void mouseDown (const juce::MouseEvent& e) override;
        TextEdit& field;
    };

    void watch_presses (bool watch);

    PressElsewhere _press_elsewhere { *this };
    bool _watching = false;
};

} // namespace tlvn
