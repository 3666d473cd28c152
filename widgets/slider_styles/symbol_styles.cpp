/*
 * Joins the symbol styles to the shared painters and to the layout script. Registration hands the
 * script the addresses of a style's own number keys and colour names. Each paint override then
 * reads those fields afresh and passes them on with the `area` chosen in `resized`, so a size must
 * be set before painting.
 */
#include "widgets/slider_styles/symbol_styles.h"

#include "ui_kit/layoutable.h"
#include "widgets/slider_widget.h"

namespace tlvn
{

namespace symbol_styles_detail
{
void add_number_key (Layoutable& owner, const char* key, float& value)
{
    // The address is handed over, not a copy, so a clone's keys need a registration of their own.
    owner._named_floats.add (key, &value);
}

void add_colour_key (Layoutable& owner, const char* key, NamedColour& colour)
{
    owner._named_strings.add (key, &colour._name);
}

juce::Colour bar_colour_of (SliderWidget& slider)
{
    return slider._bar_clr.get_clr();
}

// The comma fold registers in the order listed. A temporary of each style is built just to ask its
// name, so every style must be default-constructible.
template <typename... Styles>
void add_styles (SliderStyleFactory& factory)
{
    (factory.add (Styles().get_style_name(), [] { return std::make_unique<Styles>(); }), ...);
}
} // namespace symbol_styles_detail

using symbol_styles_detail::add_colour_key;
using symbol_styles_detail::bar_colour_of;

//==============================================================================================
void ColourDotStyle::paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider)
{
    SymbolShapes::paint_clr_dot (g, area, value, modulated_value, _keys, _back.get_clr(), bar_colour_of (slider));
}

void GainStyle::paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider)
{
    SymbolShapes::paint_gain (g, area, value, modulated_value, _keys, _top_clr.get_clr(), _bot_clr.get_clr(),
                              bar_colour_of (slider));
}

// Not virtual: it hides the base version, and `add_named_parameters` reaches it through its cast
// to `Style`.
void GainStyle::add_colour_keys (Layoutable& owner)
{
    add_colour_key (owner, "top_clr", _top_clr);
    add_colour_key (owner, "bot_clr", _bot_clr);
    // The hidden base version no longer registers this key, so it is repeated here.
    add_colour_key (owner, "back", _back);
}

void RozoPosStyle::paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget&)
{
    SymbolShapes::paint_rozo_pos (g, area, value, modulated_value, _keys, _back.get_clr(), _ring_clr.get_clr());
}

void TiltStyle::paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider)
{
    SymbolShapes::paint_tilt (g, area, value, modulated_value, _keys, _back.get_clr(), bar_colour_of (slider),
                              slider._grab_clr.get_clr());
}

void MoonStyle::paint_slider (juce::Graphics& g, float, float modulated_value, SliderWidget& slider)
{
    const auto moon = slider._selected ? slider._selected_clr.get_clr() : slider._bar_clr.get_clr();
    SymbolShapes::paint_moon (g, area, modulated_value, _keys, _moon_back.get_clr(), moon);
}

void MoonStyle::add_colour_keys (Layoutable& owner)
{
    // Leaving out `_back` keeps "back" from being registered for this style.
    add_colour_key (owner, "moon_back", _moon_back);
}

//==============================================================================================
void add_symbol_styles (SliderStyleFactory& factory)
{
    symbol_styles_detail::add_styles<ColourDotStyle, SpreadStyle, PanStyle, GainStyle, RozoPosStyle, TiltStyle,
                                     MoireLinesStyle, SpiralStyle, StarStyle, RoseStyle, SmoothStyle, MoonStyle> (
        factory);
}

} // namespace tlvn
