#pragma once

#include "core/signal.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"
#include "ui_kit/text_settable.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn
{

class PluginUi;

/** The editor's text widget: a line or two of text in a named colour, placed by the layout
    script, optionally edited in place. Its keys take effect when `update_text` runs (at
    construction, from `set_text` and on every resize); colours are resolved at each paint.

    An editable label ("TextEditor" in the layout script) opens its editor on a single click,
    commits on Return or when the editor loses the focus, and discards on Escape; a commit that
    changed the text emits `_on_new_text_entered`. The label's own mouse signals count only
    presses and releases on the drawn glyphs (`text_area`); the element's observer covers the
    whole label. Message thread only. */
class TextLabel
    : public juce::Label
    , public Layoutable
    , public TextSettable
{
public:
    TextLabel (PluginUi* plugin_ui, const juce::String& text);
    ~TextLabel() override;

    /** Makes the label a text field: a single click opens the editor, a loss of focus commits
        it, and the label takes the keyboard focus as a focus container. */
    void make_editable();

    /** Upper-cased first with "only_uppercase"; an unchanged text does nothing. */
    void set_text (const juce::String& text) override;

    /** Applies placement and text keys. */
    void update_text();

    /** Whether the editor opens with all of its text selected, or with the caret at the end. */
    void set_select_all_on_edit (bool select_all);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    /** The font height painting and the editor use: the key's share of the height, at least
        2 px so that a tiny label still draws something legible to a magnifier. */
    float font_height() const;

    /** The colour the text paints in now: greyed out, disabled or the text colour. */
    juce::Colour text_colour();

    // Layout-script keys.
    juce::String _text;
    float _text_h = 0.8f;
    float _h_just = 0.0f;
    float _v_just = 0.0f;
    NamedColour _text_clr { "text_normal" };
    NamedColour _edit_back_clr { "panel_back_clr" };
    NamedColour _edit_frame_clr { "shade9" };
    float _edit_multiline = 1.0f;
    float _max_len = 0.0f;
    float _only_uppercase = 0.0f;
    float _select_all_on_edit = 0.0f;
    /** "one_line": the text draws on one line at its full size; one that does not fit is
        shortened after its last whole word that does, marked "...", never broken mid-word. */
    float _one_line = 0.0f;

    /** `text` as a one-line label of this font and width draws it: whole when it fits, else
        the whole words that fit followed by "..." (the first word cut only when even it alone
        does not fit). */
    static juce::String shortened_to_words (const juce::String& text, const juce::Font& font, float width);

    /** What the editor accepts; empty accepts every character. Set before the user edits. */
    juce::String allowed_chars;

    NamedColour _text_disabled_clr { "text_disabled" };
    NamedColour _grayed_out_clr { "grayed_out_label" };

    /** The union of the drawn glyphs' boxes, from the last paint; the whole label when nothing
        is drawn. */
    juce::Rectangle<float> text_area;

    Signal<juce::String> _on_new_text_entered { "TextLabel::_on_new_text_entered" };
    Signal<juce::String> _on_text_changed { "TextLabel::_on_text_changed" };
    Signal<> _on_mouse_down_on_text { "TextLabel::_on_mouse_down_on_text" };
    Signal<> _on_mouse_up_on_text { "TextLabel::_on_mouse_up_on_text" };
    Signal<> _on_popup_click_on_text { "TextLabel::_on_popup_click_on_text" };
    /** The editor has just opened with the label's text; a slot may give it another text to
        start from (the label may show more than what is edited). */
    Signal<juce::TextEditor*> _on_editor_shown { "TextLabel::_on_editor_shown" };

    /** The framework's editor hooks: every change of the editor's text is typing; a loss of focus
        commits without counting as typing. */
    void textEditorTextChanged (juce::TextEditor& field) override;
    void textEditorFocusLost (juce::TextEditor& field) override;

protected:
    juce::TextEditor* createEditorComponent() override;
    void editorShown (juce::TextEditor* field) override;
    void textWasEdited() override;

private:
    bool upper_case() const { return _only_uppercase > 0.5f; }
    juce::Justification placement() const;
};

} // namespace tlvn
