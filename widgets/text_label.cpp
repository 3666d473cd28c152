/*
 * Draws a caption sized from the label's height and, after make_editable, lets the user edit it in
 * place. _text is the wanted text and the framework label holds the shown one; update_text brings
 * them together from set_text and from every layout, which is when values written by a script take
 * effect. paint stores the box around the glyphs in text_area, and the mouse handlers test against
 * it, so the on-text signals depend on the last paint. A finished edit returns through
 * textWasEdited, which fixes the case, stores the text and then emits it.
 */
#include "widgets/text_label.h"

#include "ui_kit/caption_report.h"
#include "ui_kit/component_observer.h"
#include "ui_kit/upper_case_filter.h"

namespace tlvn
{

/** The editor's input filter: control characters never enter a label (only a multi-line editor
    keeps line breaks), then the length and character restriction, upper-casing the result when
    the label shows upper case only. */
class TextLabelInputFilter : public juce::TextEditor::InputFilter
{
public:
    TextLabelInputFilter (int max_length, const juce::String& allowed, bool upper_case, bool multi_line)
        : _restriction (max_length, allowed)
        , _upper_case (max_length, allowed)
        , _to_upper (upper_case)
        , _multi_line (multi_line)
    {
    }

    // Works on the inserted piece, typed or pasted. For example a, tab, b, carriage return, line
    // feed, c becomes "abc" in a single-line editor; a multi-line one keeps the line feed but
    // still drops the tab and the carriage return.
    juce::String filterNewText (juce::TextEditor& editor, const juce::String& new_input) override
    {
        juce::String clean;
        clean.preallocateBytes (new_input.getNumBytesAsUTF8());
        for (auto p = new_input.getCharPointer(); ! p.isEmpty();)
        {
            const auto c = p.getAndAdvance();
            const bool control = c < 0x20 || c == 0x7f;
            if (! control || (_multi_line && c == '\n'))
                clean += c;
        }
        // The length limit comes after the cleaning, so characters that were dropped do not use up
        // room.
        return _to_upper ? _upper_case.filterNewText (editor, clean) : _restriction.filterNewText (editor, clean);
    }

private:
    juce::TextEditor::LengthAndCharacterRestriction _restriction;
    UpperCaseFilter _upper_case;
    bool _to_upper;
    bool _multi_line;
};

TextLabel::TextLabel (PluginUi* plugin_ui, const juce::String& text)
    : juce::Label ({}, text)
    , Layoutable (plugin_ui, *this, SizeHints())
    , _text (text)
{
    _named_strings.add ("text", &_text);
    _named_floats.add ("text_h", &_text_h);
    _named_floats.add ("h_just", &_h_just);
    _named_floats.add ("v_just", &_v_just);
    _named_strings.add ("text_clr", &_text_clr._name);
    _named_strings.add ("edit_back_clr", &_edit_back_clr._name);
    _named_strings.add ("edit_frame_clr", &_edit_frame_clr._name);
    _named_floats.add ("edit_multiline", &_edit_multiline);
    _named_floats.add ("max_len", &_max_len);
    _named_floats.add ("only_uppercase", &_only_uppercase);
    _named_floats.add ("select_all_on_edit", &_select_all_on_edit);
    _named_floats.add ("one_line", &_one_line);

    setMinimumHorizontalScale (juce::Font::getDefaultMinimumHorizontalScaleFactor());
    update_text();
    // Overrides what update_text has just set from the key; the key counts again from the next
    // update_text on.
    set_select_all_on_edit (false);
}

TextLabel::~TextLabel()
{
    // The slots of others die before the framework label's editor could call back into them.
    unlink_from_all();
}

void TextLabel::make_editable()
{
    // A single click opens the editor, and losing the focus keeps the edit instead of discarding
    // it.
    setEditable (true, false, false);
    setWantsKeyboardFocus (true);
    setFocusContainerType (juce::Component::FocusContainerType::focusContainer);
}

void TextLabel::set_text (const juce::String& text)
{
    // Upper-casing comes before the comparison, so "abc" given to an upper-case label that holds
    // "ABC" counts as no change.
    const auto shown = upper_case() ? text.toUpperCase() : text;
    if (shown == _text)
        return;

    _text = shown;
    update_text();
    resized();
}

juce::Justification TextLabel::placement() const
{
    // Only exactly -1 and 1 select an edge; any other number, 0.5 as much as 0, centres the text.
    const int h = _h_just == -1.0f ? juce::Justification::left
                  : _h_just == 1.0f ? juce::Justification::right
                                    : juce::Justification::horizontallyCentred;
    const int v = _v_just == -1.0f ? juce::Justification::top
                  : _v_just == 1.0f ? juce::Justification::bottom
                                    : juce::Justification::verticallyCentred;
    return juce::Justification (h | v);
}

void TextLabel::update_text()
{
    const auto just = placement();
    if (just != getJustificationType())
    {
        setJustificationType (just);
        repaint();
    }

    // A script can write _text without going through set_text, so the comparison is with the
    // label's own text. The upper-cased form is stored back into _text; otherwise the two would
    // differ again at every layout.
    if (getText() != _text)
    {
        if (upper_case())
            _text = _text.toUpperCase();
        setText (_text, juce::sendNotification);
    }

    set_select_all_on_edit (_select_all_on_edit > 0.5f);
}

void TextLabel::set_select_all_on_edit (bool select_all)
{
    if (select_all)
    {
        // The framework opened the editor with everything selected.
        onEditorShow = nullptr;
        return;
    }

    // This replaces whatever callback onEditorShow held, and it happens again at each update_text.
    // Code that wants to know about the editor should connect to _on_editor_shown instead.
    onEditorShow = [this] {
        if (auto* field = getCurrentTextEditor())
        {
            field->setHighlightedRegion ({});
            field->moveCaretToEnd();
        }
    };
}

float TextLabel::font_height() const
{
    // A label 20 pixels high with text_h 0.6 gives 12; a label without height gives the floor of
    // 2. The editor uses the same height.
    return juce::jmax ((float) getHeight() * _text_h, 2.0f);
}

juce::Colour TextLabel::text_colour()
{
    // Greying passes down only through elements: a plain component breaks the chain.
    for (auto* c = static_cast<juce::Component*> (this); c != nullptr; c = c->getParentComponent())
    {
        auto* element = as_element (c);
        if (element == nullptr)
            break;
        if (element->_grayed_out)
            return _grayed_out_clr.get_clr();
    }

    // Reached only when no element up the chain is greyed, so greying wins over disabling.
    // isEnabled is also false under a disabled parent, including a plain component.
    if (! isEnabled())
        return _text_disabled_clr.get_clr();

    return _text_clr.get_clr();
}

void TextLabel::paint (juce::Graphics& g)
{
    const auto colour = text_colour();
    const auto text_font = getFont().withHeight (font_height());
    const auto& text = getText();

    // The whole label counts as text until glyphs are laid out, so an empty label still emits the
    // on-text signals.
    text_area = getLocalBounds().toFloat();

    if (text.isNotEmpty() && isVisible() && getWidth() > 0 && getHeight() > 0)
    {
        juce::GlyphArrangement glyphs;
        if (_one_line > 0.0f)
        {
            // One-line text loses whole words rather than being squeezed: the scale passed below
            // is 1. The other branch allows two lines and squeezing down to the minimum scale.
            const auto shown = shortened_to_words (text, text_font, (float) getWidth());
            glyphs.addFittedText (text_font, shown, 0.0f, 0.0f, (float) getWidth(), (float) getHeight(),
                                  getJustificationType(), 1, 1.0f);
            report_caption (this, shown, text_font, getLocalBounds().toFloat(), 1, getJustificationType());
        }
        else
        {
            glyphs.addFittedText (text_font, text, 0.0f, 0.0f, (float) getWidth(), (float) getHeight(),
                                  getJustificationType(), 2, getMinimumHorizontalScale());
            report_caption (this, text, text_font, getLocalBounds().toFloat(), 2, getJustificationType());
        }

        juce::Rectangle<float> area;
        bool any = false;
        for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        {
            const auto& glyph = glyphs.getGlyph (i);
            if (glyph.isWhitespace())
                continue;
            area = any ? area.getUnion (glyph.getBounds()) : glyph.getBounds();
            any = true;
        }
        // Text made only of spaces leaves this empty, and then no press counts as on the text.
        text_area = area;

        g.setColour (colour);
        glyphs.draw (g);
    }

    paint_frame (g);
}

juce::String TextLabel::shortened_to_words (const juce::String& text, const juce::Font& font, float width)
{
    const auto fits = [&font, width] (const juce::String& t) { return font.getStringWidthFloat (t) <= width; };
    if (fits (text))
        return text;

    const juce::String mark ("...");
    auto words = juce::StringArray::fromTokens (text, " ", "");
    words.removeEmptyStrings();
    // Drops one word from the end per round: "Low Pass Filter" tries "Low Pass...", then "Low...".
    // A single word skips the loop and goes straight to the cutting below.
    for (int n = words.size() - 1; n >= 1; --n)
    {
        words.removeRange (n, words.size() - n);
        const auto shown = words.joinIntoString (" ") + mark;
        if (fits (shown))
            return shown;
    }

    // Not even the first word fits: it is cut, as nothing else would show.
    auto first = text.trim().upToFirstOccurrenceOf (" ", false, false);
    // Ends at the latest with an empty word, so a very narrow label gets the bare mark even if
    // that does not fit either.
    while (first.isNotEmpty() && ! fits (first + mark))
        first = first.dropLastCharacters (1);
    return first + mark;
}

void TextLabel::resized()
{
    update_text();
    juce::Label::resized();
}

void TextLabel::mouseDown (const juce::MouseEvent& e)
{
    if (text_area.contains (e.position))
    {
        // A slot may delete this label, so the checker is asked after each emit before any member
        // is touched. The popup state is read first, so it belongs to this press whatever the
        // slots do.
        juce::Component::BailOutChecker checker (this);
        const bool popup = ComponentObserver::is_popup_press();
        _on_mouse_down_on_text.emit();
        if (checker.shouldBailOut())
            return;
        if (popup)
        {
            _on_popup_click_on_text.emit();
            if (checker.shouldBailOut())
                return;
        }
    }
    juce::Label::mouseDown (e);
}

void TextLabel::mouseUp (const juce::MouseEvent& e)
{
    if (text_area.contains (e.position))
    {
        juce::Component::BailOutChecker checker (this);
        _on_mouse_up_on_text.emit();
        if (checker.shouldBailOut())
            return;
    }

    // The framework's popup test is the right button alone on this platform; a control-click
    // asks for a menu here as everywhere, and must not open the editor.
    if (e.mods.isRightButtonDown() || e.mods.isCtrlDown())
        return;

    juce::Label::mouseUp (e);
}

juce::TextEditor* TextLabel::createEditorComponent()
{
    auto* field = juce::Label::createEditorComponent();

    field->setMultiLine (_edit_multiline != 0.0f, true);
    field->applyFontToAllText (getFont().withHeight (font_height()), true);

    const auto text = _text_clr.get_clr();
    field->setColour (juce::TextEditor::textColourId, text);
    field->applyColourToAllText (text, true);
    field->setColour (juce::TextEditor::backgroundColourId, _edit_back_clr.get_clr());
    field->setColour (juce::TextEditor::focusedOutlineColourId, _edit_frame_clr.get_clr());
    field->setColour (juce::TextEditor::highlightColourId, juce::Colour (0x33FFFFFFu));
    field->setSelectAllWhenFocused (false);

    // The fraction is cut off and negatives become 0, which the framework's restriction takes as
    // no limit: 12.7 gives 12, -3 gives 0.
    const int max_len = juce::jmax (0, (int) _max_len);
    // The editor takes ownership of the filter. Case and line mode are copied into it, so a later
    // change of those keys reaches only the next editor.
    field->setInputFilter (new TextLabelInputFilter (max_len, allowed_chars, upper_case(), _edit_multiline != 0.0f),
                            true);
    return field;
}

void TextLabel::editorShown (juce::TextEditor* field)
{
    // The framework step runs onEditorShow, so slots connected to the signal find the caret and
    // selection already set.
    juce::Label::editorShown (field);
    if (field != nullptr)
        _on_editor_shown.emit (field);
}

void TextLabel::textWasEdited()
{
    const auto text = upper_case() ? getText().toUpperCase() : getText();
    // Stored before the signal, so a slot that reads the label finds the new text. The signal goes
    // out even when set_text sees no change.
    set_text (text);
    _on_new_text_entered.emit (text);
}

void TextLabel::textEditorTextChanged (juce::TextEditor& field)
{
    {
        juce::Component::BailOutChecker checker (this);
        // Reports the text while it is being typed; _text keeps its old value until textWasEdited.
        _on_text_changed.emit (upper_case() ? field.getText().toUpperCase() : field.getText());
        if (checker.shouldBailOut())
            return;
    }
    juce::Label::textEditorTextChanged (field);
}

void TextLabel::textEditorFocusLost (juce::TextEditor& field)
{
    // The framework's focus loss runs its text-change step; it is no typing, so it emits nothing.
    juce::Label::textEditorTextChanged (field);
}

} // namespace tlvn
