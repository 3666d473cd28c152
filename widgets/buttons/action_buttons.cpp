/*
 * Draws three push buttons by hand: a caption on a background, a diagonal cross and a stack of
 * bars. The constructors publish fields under key names by address, so a value written through a
 * key is what the next resize or paint reads. The framework calls paintButton() with the hover and
 * press state, a colour method turns that into one colour, and the shape is drawn from geometry
 * computed for the current size.
 */
#include "widgets/buttons/action_buttons.h"

#include "ui_kit/caption_report.h"
#include "widgets/buttons/svg_action_button.h"

namespace tlvn
{

TextActionButton::TextActionButton (PluginUi* plugin_ui)
    : Layoutable (plugin_ui, *this, SizeHints())
    , SyncableButton (this, this)
{
    // The lists keep addresses of fields, not copies. A colour key rewrites the colour's name, and
    // get_clr() turns that name into a colour at paint time.
    _named_floats.add ("text_h", &_text_h);
    _named_floats.add ("draw_border", &_draw_border);
    _named_floats.add ("border_strength", &_border_strength);
    _named_strings.add ("text", &_text);
    _named_strings.add ("text_clr", &_text_clr._name);
    _named_strings.add ("disabled_clr", &_disabled_clr._name);
    _named_strings.add ("back_clr", &_back_clr._name);
}

TextActionButton::~TextActionButton()
{
    unlink_from_all();
}

void TextActionButton::resized()
{
    juce::TextButton::resized();

    // A caption set directly on the button lasts only until the next resize, where `_text`
    // replaces it. The comparison avoids a repaint when nothing changed.
    if (_text != getButtonText())
    {
        setButtonText (_text);
        repaint();
    }
}

void TextActionButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const int w = getWidth();
    const int h = getHeight();

    g.setColour (_back_clr.get_clr());
    g.fillRect (0, 0, w, h);

    g.setColour (caption_colour (highlighted, down));

    // A number used as a switch: any value above 0 draws the border, and `_border_strength` alone
    // sets its width.
    if (_draw_border > 0.0f)
        g.drawRect (juce::Rectangle<float> (0.0f, 0.0f, (float) w, (float) h), _border_strength);

    // The text height is a fraction of the button height: 0.9 at 20 pixels gives 18. The floor of
    // 2 keeps the font usable when the button has no height yet.
    g.setFont (juce::Font (juce::jmax (_text_h * (float) h, 2.0f)));
    g.drawFittedText (getButtonText(), juce::Rectangle<int> (0, 0, w, h), juce::Justification::centred, 10);
    report_caption (this, getButtonText(), g.getCurrentFont(), getLocalBounds().toFloat(), 10);

    paint_frame (g);
}

juce::Colour TextActionButton::caption_colour (bool highlighted, bool down)
{
    if (ButtonLook::is_disabled (*this))
        return _disabled_clr.get_clr();

    auto colour = _text_clr.get_clr();
    if (highlighted)
        colour = ButtonLook::brightened (colour);
    // Adds to the hover step, because the framework reports a pressed button as hovered too.
    if (down)
        colour = ButtonLook::brightened (colour);
    return colour;
}

//==============================================================================
Placement Placement::along (float justification, int size, int side)
{
    // With size 100 and side 40, -1 starts at 0, 0 starts at 30 and 1 starts at 60, each 40 long.
    if (justification <= -1.0f)
        return { 0, side };
    if (justification == 0.0f)
        return { (size - side) / 2, side };
    if (justification >= 1.0f)
        return { size - side, side };
    return { 0, size }; // also NaN
}

RemoveActionButton::RemoveActionButton (PluginUi* plugin_ui)
    : Layoutable (plugin_ui, *this, SizeHints())
    , SyncableButton (this, this)
{
    _named_floats.add ("h_just", &_h_just);
    _named_floats.add ("v_just", &_v_just);
    _named_floats.add ("thick", &_thick);
    _named_strings.add ("cross_clr", &_active_clr._name);
}

RemoveActionButton::~RemoveActionButton()
{
    unlink_from_all();
}

RemoveActionButton::Cross RemoveActionButton::cross (int w, int h) const
{
    const int side = juce::jmax (juce::jmin (w, h), 0);
    const auto x = Placement::along (_h_just, w, side);
    const auto y = Placement::along (_v_just, h, side);
    // The stroke follows the box width, not its height. At 60 × 20 with both keys 0 the box is 20
    // wide and the stroke 4; with "h_just" at 0.5 the box spans all 60 and the stroke becomes 12.
    return { { x.start, y.start, x.length, y.length }, _thick * 0.01f * (float) x.length };
}

juce::Colour RemoveActionButton::cross_colour (bool highlighted, bool down)
{
    // The press is tested first because a pressed button also arrives as highlighted.
    return down ? _clicked_clr.get_clr() : highlighted ? _hovered_clr.get_clr() : _active_clr.get_clr();
}

void RemoveActionButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (ButtonLook::is_disabled (*this))
        return;

    g.setColour (cross_colour (highlighted, down));

    const auto c = cross (getWidth(), getHeight());
    const auto box = c.box.toFloat();
    g.drawLine (box.getX(), box.getY(), box.getRight(), box.getBottom(), c.stroke);
    g.drawLine (box.getRight(), box.getY(), box.getX(), box.getBottom(), c.stroke);

    paint_frame (g);
}

//==============================================================================
BurgerMenuButton::BurgerMenuButton (PluginUi* plugin_ui)
    : Layoutable (plugin_ui, *this, SizeHints())
    , SyncableButton (this, this)
{
    _named_strings.add ("normal_clr", &_normal_clr._name);
    // Both spellings name the same colour.
    _named_strings.add ("hoovered_clr", &_hovered_clr._name);
    // Both keys write one string, so the one written last wins.
    _named_strings.add ("hoover_clr", &_hovered_clr._name);
    _named_strings.add ("clicked_clr", &_clicked_clr._name);
}

BurgerMenuButton::~BurgerMenuButton()
{
    unlink_from_all();
}

std::array<juce::Rectangle<float>, 3> BurgerMenuButton::bars (float w, float h)
{
    // Bars and the gaps between them are each 0.2 w, so the stack is w high. At 20 × 30, y0 is 5
    // and the 4 pixel bars start at 5, 13 and 21.
    const float y0 = (h - w) * 0.5f;
    const float bar_h = 0.2f * w;
    return { juce::Rectangle<float> (0.0f, y0, w, bar_h), juce::Rectangle<float> (0.0f, y0 + 0.4f * w, w, bar_h),
             juce::Rectangle<float> (0.0f, y0 + 0.8f * w, w, bar_h) };
}

juce::Colour BurgerMenuButton::bar_colour (bool highlighted, bool down)
{
    return down ? _clicked_clr.get_clr() : highlighted ? _hovered_clr.get_clr() : _normal_clr.get_clr();
}

void BurgerMenuButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (ButtonLook::is_disabled (*this))
        return;

    g.setColour (bar_colour (highlighted, down));

    for (const auto& bar : bars ((float) getWidth(), (float) getHeight()))
        g.fillRect (bar);
}

} // namespace tlvn
