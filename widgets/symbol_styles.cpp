/*
 * Joins each symbol style to the SymbolShapes function that draws it and to the keys a layout
 * script may set. A paint_slider computes no geometry; it forwards the drawing area, the values,
 * the style's _keys and its colours. An add_named_parameters gives the owner addresses of the
 * style's own members, so the style has to stay alive and in place for as long as the owner may
 * use them. A clone has the same values at other addresses and needs a registration of its own.
 */
#include "widgets/symbol_styles.h"

#include "ui_kit/layoutable.h"
#include "widgets/slider_widget.h"

namespace tlvn
{

namespace symbol_styles_detail
{
/** Registers number keys in the order given. */
void add_floats (Layoutable& owner, std::initializer_list<std::pair<const char*, float*>> keys)
{
    // The list is a temporary that ends with the caller's statement, yet the pointers taken from
    // it stay good: the keys are string literals and the floats belong to the style.
    for (const auto& [key, member] : keys)
        owner._named_floats.add (key, member);
}

// Opens only the colour's name to the script, not a colour value. The paint methods ask get_clr
// again at each paint rather than keep a juce::Colour.
void add_colour (Layoutable& owner, const char* key, NamedColour& colour)
{
    owner._named_strings.add (key, &colour._name);
}

// RozoPosStyle and MoonStyle do not come through here: the first has a ring colour of its own, the
// second looks at the selection before it picks.
juce::Colour bar_of (SliderWidget& slider)
{
    return slider._bar_clr.get_clr();
}
} // namespace symbol_styles_detail

//==============================================================================================
void ColourDotStyle::paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider)
{
    // The two values have the same type, so swapping them still compiles, but the ring would then
    // show the modulated value and the dot the plain one.
    SymbolShapes::paint_clr_dot (g, area, value, modulated_value, _keys, _back.get_clr(),
                                 symbol_styles_detail::bar_of (slider));
}

void ColourDotStyle::add_named_parameters (Layoutable& owner)
{
    symbol_styles_detail::add_floats (owner, { { "ring_thick", &_keys.ring_thick },
                                               { "min_r", &_keys.min_r },
                                               { "alpha0", &_keys.alpha0 },
                                               { "alpha1", &_keys.alpha1 } });
    symbol_styles_detail::add_colour (owner, "back", _back);
}

// The plain value has no name because the symbol carries no mark for it. The same holds for the
// other styles that leave it unnamed: they follow the modulated value alone.
void SpreadStyle::paint_slider (juce::Graphics& g, float, float modulated_value, SliderWidget& slider)
{
    SymbolShapes::paint_spread (g, area, modulated_value, _keys, _back.get_clr(),
                                symbol_styles_detail::bar_of (slider));
}

void SpreadStyle::add_named_parameters (Layoutable& owner)
{
    symbol_styles_detail::add_floats (owner, { { "line_thick", &_keys.line_thick }, { "radius", &_keys.radius } });
    symbol_styles_detail::add_colour (owner, "back", _back);
}

void PanStyle::paint_slider (juce::Graphics& g, float, float modulated_value, SliderWidget& slider)
{
    SymbolShapes::paint_pan (g, area, modulated_value, _keys, _back.get_clr(), symbol_styles_detail::bar_of (slider));
}

void PanStyle::add_named_parameters (Layoutable& owner)
{
    symbol_styles_detail::add_floats (
        owner, { { "line_thick", &_keys.line_thick }, { "radius", &_keys.radius }, { "dist", &_keys.dist } });
    symbol_styles_detail::add_colour (owner, "back", _back);
}

void GainStyle::paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider)
{
    // The colours go in by position: top, bottom, then bar. All have the same type, so a wrong
    // order compiles and shows only on screen.
    SymbolShapes::paint_gain (g, area, value, modulated_value, _keys, _top_clr.get_clr(), _bot_clr.get_clr(),
                              symbol_styles_detail::bar_of (slider));
}

void GainStyle::add_named_parameters (Layoutable& owner)
{
    symbol_styles_detail::add_floats (owner, { { "line_thick", &_keys.line_thick }, { "db0", &_keys.db0 } });
    symbol_styles_detail::add_colour (owner, "top_clr", _top_clr);
    symbol_styles_detail::add_colour (owner, "bot_clr", _bot_clr);
    // Registered like the other symbols' but never painted: the triangle has no circle.
    symbol_styles_detail::add_colour (owner, "back", _back);
}

// The slider stays unnamed because nothing of it is read: its bar colour and its selection leave
// this symbol unchanged.
void RozoPosStyle::paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget&)
{
    SymbolShapes::paint_rozo_pos (g, area, value, modulated_value, _keys, _back.get_clr(), _ring_clr.get_clr());
}

void RozoPosStyle::add_named_parameters (Layoutable& owner)
{
    symbol_styles_detail::add_floats (owner, { { "line_thick", &_keys.line_thick }, { "radius", &_keys.radius } });
    symbol_styles_detail::add_colour (owner, "back", _back);
}

void TiltStyle::paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider)
{
    SymbolShapes::paint_tilt (g, area, value, modulated_value, _keys, _back.get_clr(),
                              symbol_styles_detail::bar_of (slider), slider._grab_clr.get_clr());
}

void TiltStyle::add_named_parameters (Layoutable& owner)
{
    symbol_styles_detail::add_floats (owner, { { "line_thick", &_keys.line_thick } });
    symbol_styles_detail::add_colour (owner, "back", _back);
}

void MoireLinesStyle::paint_slider (juce::Graphics& g, float, float modulated_value, SliderWidget& slider)
{
    SymbolShapes::paint_moire (g, area, modulated_value, _keys, _back.get_clr(), symbol_styles_detail::bar_of (slider));
}

void MoireLinesStyle::add_named_parameters (Layoutable& owner)
{
    // n_lines is a count but is held as a float, because number keys are registered as float
    // pointers. A script may therefore set a fraction such as 7.5, and nothing on this side rounds
    // or limits it.
    symbol_styles_detail::add_floats (owner, { { "n_lines", &_keys.n_lines }, { "line_thick", &_keys.line_thick } });
    symbol_styles_detail::add_colour (owner, "back", _back);
}

void SpiralStyle::paint_slider (juce::Graphics& g, float, float modulated_value, SliderWidget& slider)
{
    SymbolShapes::paint_spiral (g, area, modulated_value, _keys, _back.get_clr(),
                                symbol_styles_detail::bar_of (slider));
}

void SpiralStyle::add_named_parameters (Layoutable& owner)
{
    symbol_styles_detail::add_floats (
        owner,
        { { "n_circles", &_keys.n_circles }, { "n_points", &_keys.n_points }, { "line_thick", &_keys.line_thick } });
    symbol_styles_detail::add_colour (owner, "back", _back);
}

void StarStyle::paint_slider (juce::Graphics& g, float, float modulated_value, SliderWidget& slider)
{
    SymbolShapes::paint_star (g, area, modulated_value, _keys, _back.get_clr(), symbol_styles_detail::bar_of (slider));
}

void StarStyle::add_named_parameters (Layoutable& owner)
{
    symbol_styles_detail::add_floats (owner, { { "line_thick", &_keys.line_thick } });
    symbol_styles_detail::add_colour (owner, "back", _back);
}

void RoseStyle::paint_slider (juce::Graphics& g, float, float modulated_value, SliderWidget& slider)
{
    SymbolShapes::paint_rose (g, area, modulated_value, _keys, _back.get_clr(), symbol_styles_detail::bar_of (slider));
}

void RoseStyle::add_named_parameters (Layoutable& owner)
{
    symbol_styles_detail::add_floats (owner, { { "n_points", &_keys.n_points },
                                               { "line_thick", &_keys.line_thick },
                                               { "max_phi", &_keys.max_phi },
                                               { "min_fact", &_keys.min_fact },
                                               { "max_fact", &_keys.max_fact } });
    symbol_styles_detail::add_colour (owner, "back", _back);
}

void SmoothStyle::paint_slider (juce::Graphics& g, float, float modulated_value, SliderWidget& slider)
{
    SymbolShapes::paint_smooth (g, area, modulated_value, _keys, _back.get_clr(),
                                symbol_styles_detail::bar_of (slider));
}

void SmoothStyle::add_named_parameters (Layoutable& owner)
{
    symbol_styles_detail::add_floats (owner, { { "thick", &_keys.thick } });
    symbol_styles_detail::add_colour (owner, "back", _back);
}

void MoonStyle::paint_slider (juce::Graphics& g, float, float modulated_value, SliderWidget& slider)
{
    // The choice is made at each paint, so a change of _selected shows at the next repaint without
    // the style being told. The background stays _moon_back either way.
    const auto moon = slider._selected ? slider._selected_clr.get_clr() : slider._bar_clr.get_clr();
    SymbolShapes::paint_moon (g, area, modulated_value, _keys, _moon_back.get_clr(), moon);
}

void MoonStyle::add_named_parameters (Layoutable& owner)
{
    // The inherited _back is neither registered nor painted by this style, so the background can
    // be reached only through this key.
    symbol_styles_detail::add_colour (owner, "moon_back", _moon_back);
    symbol_styles_detail::add_floats (owner, { { "excursion", &_keys.excursion }, { "darken", &_keys.darken } });
}

//==============================================================================================
void add_symbol_styles (SliderStyleFactory& factory)
{
    // Each string has to equal the get_style_name of its class, or the name a style reports would
    // differ from the one it was made under. The lambdas capture nothing and build a new object
    // per call, so two styles made here never share _keys or colours.
    factory.add ("clr_dot", [] { return std::make_unique<ColourDotStyle>(); });
    factory.add ("spread", [] { return std::make_unique<SpreadStyle>(); });
    factory.add ("pan", [] { return std::make_unique<PanStyle>(); });
    factory.add ("gain", [] { return std::make_unique<GainStyle>(); });
    factory.add ("rozopos", [] { return std::make_unique<RozoPosStyle>(); });
    factory.add ("tilt", [] { return std::make_unique<TiltStyle>(); });
    factory.add ("moire_lines", [] { return std::make_unique<MoireLinesStyle>(); });
    factory.add ("spiral", [] { return std::make_unique<SpiralStyle>(); });
    factory.add ("star", [] { return std::make_unique<StarStyle>(); });
    factory.add ("rose", [] { return std::make_unique<RoseStyle>(); });
    factory.add ("smooth", [] { return std::make_unique<SmoothStyle>(); });
    factory.add ("moon", [] { return std::make_unique<MoonStyle>(); });
}

} // namespace tlvn
