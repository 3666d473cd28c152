/*
 * Keeps the field's colours, font height and listeners in step with its script keys and the
 * keyboard focus. update_clrs runs at construction, on each focus change and on each layout; it
 * reads has_focus, so the focus handlers set that flag before they call it. Gaining the focus also
 * starts a desktop-wide mouse listener. A press outside the field posts a release of the focus,
 * which comes back through focusLost and emits the text.
 */
#include "widgets/text_edit.h"

namespace tlvn
{

TextEdit::TextEdit (PluginUi* plugin_ui)
    : Layoutable (plugin_ui, *this, SizeHints())
{
    _named_strings.add ("text_clr", &_text_clr._name);
    _named_strings.add ("text_edit_clr", &_text_edit_clr._name);
    _named_strings.add ("edit_frame_clr", &_edit_frame_clr._name);
    _named_strings.add ("empty_txt", &_empty_txt);
    _named_floats.add ("text_h", &_text_h);
    _named_floats.add ("escape_unfocus", &_escape_unfocus);
    _named_floats.add ("return_unfocus", &_return_unfocus);

    onEscapeKey = [this] {
        // Script switches are numbers, on above 0.5, so the default 0 leaves Escape without
        // effect.
        if (_escape_unfocus > 0.5f)
            if (auto* focused = juce::Component::getCurrentlyFocusedComponent())
                focused->giveAwayKeyboardFocus();
    };
    // Return inserts a line break in this field, so the framework never runs its Return action;
    // "return_unfocus" is kept for scripts that set it.
    onReturnKey = [this] {
        if (_return_unfocus > 0.5f)
            giveAwayKeyboardFocus();
    };
    addListener (this);

    setReadOnly (false);
    setMultiLine (true, true);
    setReturnKeyStartsNewLine (true);
    update_clrs();
    applyFontToAllText (getFont().withHeight (font_height()), true);
}

TextEdit::~TextEdit()
{
    // The field can be destroyed while it has the focus, and the desktop must not keep a pointer
    // to a member that is about to die.
    watch_presses (false);
    removeListener (this);
}

void TextEdit::update_clrs()
{
    const auto invisible = _invisible_clr.get_clr();
    setColour (juce::TextEditor::backgroundColourId, invisible);
    setColour (juce::TextEditor::outlineColourId, invisible);
    setColour (juce::TextEditor::focusedOutlineColourId, _edit_frame_clr.get_clr());
    setColour (juce::TextEditor::highlightColourId, juce::Colour (0x33FFFFFFu));
    setTextToShowWhenEmpty (_empty_txt, _placeholder_clr.get_clr());

    const auto text = has_focus ? _text_edit_clr.get_clr() : _text_clr.get_clr();
    setColour (juce::TextEditor::textColourId, text);
    // setColour governs text inserted from now on; text already in the field keeps its old colour
    // without this call.
    applyColourToAllText (text, true);
    // A colour that reads the same after a table reload or a mode switch still repaints.
    repaint();
}

void TextEdit::focusGained (FocusChangeType cause)
{
    has_focus = true;
    juce::TextEditor::focusGained (cause);
    watch_presses (true);
    update_clrs();
}

void TextEdit::focusLost (FocusChangeType cause)
{
    has_focus = false;
    watch_presses (false);
    juce::TextEditor::focusLost (cause);
    update_clrs();
    _on_focus_lost.emit (getText());
}

void TextEdit::resized()
{
    update_clrs();
    // The font follows the height: a field 200 pixels high with text_h 0.1 gets 20.
    applyFontToAllText (getFont().withHeight (font_height()), true);
    juce::TextEditor::resized();
}

void TextEdit::textEditorTextChanged (juce::TextEditor&) { _on_text_changed.emit (getText()); }

void TextEdit::watch_presses (bool watch)
{
    // Makes repeated calls harmless, such as the destructor's after focusLost has already stopped
    // the watch.
    if (watch == _watching)
        return;
    _watching = watch;
    if (watch)
        juce::Desktop::getInstance().addGlobalMouseListener (&_press_elsewhere);
    else
        juce::Desktop::getInstance().removeGlobalMouseListener (&_press_elsewhere);
}

void TextEdit::PressElsewhere::mouseDown (const juce::MouseEvent& e)
{
    auto* pressed = e.originalComponent;
    if (pressed == &field || field.isParentOf (pressed))
        return;
    // Posted: the press first reaches its target (which may take the focus itself).
    juce::Component::SafePointer<TextEdit> safe (&field);
    // By the time this runs the field may be gone, or the pressed component may have taken the
    // focus; both cases end here without action.
    juce::MessageManager::callAsync ([safe] {
        if (safe != nullptr && safe->hasKeyboardFocus (true))
            safe->giveAwayKeyboardFocus();
    });
}

} // namespace tlvn
