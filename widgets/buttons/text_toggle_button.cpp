/*
 * Paints a text switch either as a ring with a disc and a caption beside it or as a caption with
 * optional border and underline, and keeps the caption in step with the toggle state. Named keys
 * feed the fields that the paint methods read. Each framework state change passes through
 * `buttonStateChanged`, which refreshes the caption before it emits, so slots find the new text in
 * place. The radio group is taken over from its key in `resized`. The rounded variant replaces the
 * painting and reuses the font and justification helpers.
 */
#include "widgets/buttons/text_toggle_button.h"

#include "ui_kit/caption_report.h"
#include "widgets/buttons/svg_action_button.h"

#include <cmath>

namespace tlvn
{

TextToggleButton::TextToggleButton (PluginUi* plugin_ui)
    : Layoutable (plugin_ui, *this, SizeHints())
    , SyncableButton (this, this)
{
    init();
}

TextToggleButton::~TextToggleButton()
{
    unlink_from_all();
    onStateChange = nullptr;
}

void TextToggleButton::init()
{
    // Switches are floats too, and their thresholds differ: `draw_border` and `underline` count
    // from anything above 0, while `draw_circle`, `draw_text` and `fix_text_clr` need more than
    // 0.5. A value of 0.3 gives a border but no circle.
    _named_floats.add ("text_h", &_text_h);
    _named_floats.add ("draw_border", &_draw_border);
    _named_floats.add ("draw_circle", &_draw_circle);
    _named_floats.add ("draw_text", &_draw_text);
    _named_floats.add ("fix_text_clr", &_fix_text_clr);
    _named_floats.add ("circle_thick", &_circle_thick);
    _named_floats.add ("circle_diam", &_circle_diam);
    _named_floats.add ("underline", &_underline);
    _named_floats.add ("underline_h", &_underline_h);
    _named_floats.add ("border_strength", &_border_strength);
    _named_floats.add ("group_id", &_group_id);
    _named_strings.add ("text", &_text);
    _named_strings.add ("on_text", &_on_text);
    _named_strings.add ("off_text", &_off_text);
    _named_strings.add ("state", &_state);
    _named_strings.add ("tooltip_off", &_tooltip_off);
    _named_strings.add ("on_clr", &_on_clr._name);
    _named_strings.add ("off_clr", &_off_clr._name);
    _named_strings.add ("disabled_clr", &_disabled_clr._name);
    _named_strings.add ("text_clr", &_text_clr._name);
    _named_floats.add ("h_just", &_h_just);
    _named_floats.add ("v_just", &_v_just);

    // Entering the hover state is no change of the switch; owners hear of presses, releases
    // outside and toggles.
    onStateChange = [this] {
        if (getState() != juce::Button::buttonOver)
            on_toggle_state_change.emit (getToggleState());
    };

    update_button_text();
}

void TextToggleButton::update_button_text()
{
    // A fixed `_text` wins over both state captions, so they matter only while it is empty.
    const auto caption = _text.isNotEmpty() ? _text : getToggleState() ? _on_text : _off_text;
    if (caption != getButtonText())
    {
        setButtonText (caption);
        repaint();
    }
}

void TextToggleButton::updated_named_params()
{
    // Only "on" acts; any other value leaves the toggle state as it is. Listeners are notified as
    // for a click.
    if (_state == "on")
        setToggleState (true, juce::sendNotification);
    update_button_text();
}

int TextToggleButton::group_from_key() const
{
    // Whole part; values beyond any int (and NaN) name no group.
    if (! (std::abs (_group_id) < 2.0e9f))
        return 0;
    // The cast drops the fraction: 2.9 gives group 2 and 0.9 gives 0, the framework's id for no
    // group. The limit above stays below 2147483647, past which converting to int is undefined.
    return (int) _group_id;
}

void TextToggleButton::resized()
{
    juce::ToggleButton::resized();

    const int group = group_from_key();
    // A changed key takes effect at the next resize. If the button is on when it joins a group,
    // the framework turns off the group's other buttons and notifies them.
    if (group != getRadioGroupId())
        setRadioGroupId (group, juce::sendNotification);
}

void TextToggleButton::buttonStateChanged()
{
    update_button_text();

    BailoutChecker checker (this);
    // Unlike `onStateChange`, this path also reports entering the hover state. A slot may delete
    // the button, so the second signal goes out only if the first left it alive.
    if (checker.emit (on_state_changed) != BailoutState::go_on)
        return;
    checker.emit (on_new_state, getToggleState());
}

juce::String TextToggleButton::get_tooltip()
{
    if (! getToggleState() && _tooltip_off.isNotEmpty())
        return _tooltip_off;

    const auto own = Layoutable::get_tooltip();
    if (own.isNotEmpty())
        return own;

    return "Button state is set to: " + getButtonText();
}

juce::Colour TextToggleButton::state_colour (bool highlighted, bool down)
{
    // Disabled outranks pressed, and pressed outranks hovered. A pressed button takes the opposite
    // state's colour: one that is off shows the brightened on colour.
    if (ButtonLook::is_disabled (*this))
        return _disabled_clr.get_clr();

    const auto own = getToggleState() ? _on_clr.get_clr() : _off_clr.get_clr();
    const auto other = getToggleState() ? _off_clr.get_clr() : _on_clr.get_clr();
    if (down)
        return ButtonLook::brightened (other);
    if (highlighted)
        return ButtonLook::brightened (own);
    return own;
}

juce::Justification TextToggleButton::justification() const
{
    int flags = juce::Justification::horizontallyCentred;
    // The keys are compared exactly, so a value such as 0.5 stays centred horizontally and adds no
    // vertical flag below.
    if (_h_just == -1.0f)
        flags = juce::Justification::left;
    else if (_h_just == 1.0f)
        flags = juce::Justification::right;

    if (_v_just == -1.0f)
        flags |= juce::Justification::top;
    else if (_v_just == 0.0f)
        flags |= juce::Justification::verticallyCentred;
    else if (_v_just == 1.0f)
        flags |= juce::Justification::bottom;

    return juce::Justification (flags);
}

juce::Font TextToggleButton::caption_font (int h) const
{
    // The key is a fraction of the height: 0.5 on a height of 30 gives 15. The floor of 2 keeps a
    // zero or tiny key from producing an empty font.
    return juce::Font (juce::jmax (_text_h * (float) h, 2.0f));
}

void TextToggleButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const int w = getWidth();
    const int h = getHeight();
    const auto c = state_colour (highlighted, down);

    if (_draw_circle > 0.5f)
        paint_circle_mode (g, w, h, c);
    else
        paint_caption_mode (g, w, h, c);

    paint_frame (g);
}

void TextToggleButton::paint_circle_mode (juce::Graphics& g, int w, int h, juce::Colour c)
{
    // The stroke is centred on the ring's outline, so the inset of `t` keeps it inside the height.
    // With height 40 and `_circle_thick` 0.05, `t` is 2, `d` is 36 and the stroke covers 1 to 39.
    const float t = _circle_thick * (float) h;
    const float d = (float) h - 2.0f * t;

    if (_draw_text > 0.5f)
    {
        g.setColour (_fix_text_clr > 0.5f ? _text_clr.get_clr() : c);
        g.setFont (caption_font (h));
        // The caption starts 2 pixels right of the square that holds the ring. The width is cut
        // off at 0 for a button narrower than that, such as 20 by 30, where it would be -12.
        g.drawFittedText (getButtonText(), juce::Rectangle<int> (h + 2, 0, juce::jmax (w - h - 2, 0), h),
                          juce::Justification::left, 10);
        report_caption (this, getButtonText(), g.getCurrentFont(),
                        juce::Rectangle<int> (h + 2, 0, juce::jmax (w - h - 2, 0), h).toFloat(), 10,
                        juce::Justification::left);
    }

    const juce::Rectangle<float> ring (t, t, d, d);
    const float disc = _circle_diam * d;
    // Set again because the caption may have been drawn in `_text_clr`.
    g.setColour (c);
    g.fillEllipse (ring.withSizeKeepingCentre (disc, disc));

    // While on, the ring keeps the plain off colour, so hover and press show in the disc alone.
    g.setColour (getToggleState() ? _off_clr.get_clr() : c);
    g.drawEllipse (ring, t);
}

void TextToggleButton::paint_caption_mode (juce::Graphics& g, int w, int h, juce::Colour c)
{
    g.setColour (c);
    if (_draw_border > 0.0f)
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), _border_strength);

    // Fetched outside the text branch because the underline measures the caption even when the
    // text is not drawn.
    const auto font = caption_font (h);
    if (_draw_text > 0.5f)
    {
        g.setFont (font);
        g.drawFittedText (getButtonText(), juce::Rectangle<int> (0, 0, w, h), justification(), 10);
        // Area, line limit and justification repeat those of the drawing call above and have to
        // change together with it.
        report_caption (this, getButtonText(), font, getLocalBounds().toFloat(), 10, justification());
    }

    if (_underline > 0.0f && getToggleState())
    {
        // The line is centred and a tenth of the button wider than the caption: 40 of text on a
        // width of 100 gives 50, starting at 25. With `_underline_h` 0.1 and height 20 it fills
        // from 18 down to 20.
        const float u = font.getStringWidthFloat (getButtonText()) + 0.1f * (float) w;
        const float y = (float) h * (1.0f - _underline_h);
        g.fillRect (juce::Rectangle<float> (((float) w - u) * 0.5f, y, u, juce::jmax ((float) h - y, 0.0f)));
    }
}

//==============================================================================
void RoundedTextButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const int w = getWidth();
    const int h = getHeight();

    if (getToggleState())
    {
        // Hover and press both brighten the current state's own colour; this variant doesn't call
        // `state_colour`, so a press previews nothing.
        auto fill = _on_clr.get_clr();
        if (highlighted || down)
            fill = ButtonLook::brightened (fill);
        g.setColour (fill);
        g.fillRoundedRectangle (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), 0.5f * (float) h);
        // The caption is drawn in the colour left set here, so this must follow the fill. While
        // off there is no background and the caption itself carries the off colour.
        g.setColour (_text_clr.get_clr());
    }
    else
    {
        auto colour = _off_clr.get_clr();
        if (highlighted || down)
            colour = ButtonLook::brightened (colour);
        g.setColour (colour);
    }

    g.setFont (caption_font (h));
    g.drawFittedText (getButtonText(), juce::Rectangle<int> (0, 0, w, h), justification(), 10);
    report_caption (this, getButtonText(), g.getCurrentFont(), getLocalBounds().toFloat(), 10, justification());
}

} // namespace tlvn
