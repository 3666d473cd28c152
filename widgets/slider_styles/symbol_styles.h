#pragma once

#include "core/fixed_name.h"
#include "ui_kit/named_colour.h"
#include "widgets/slider_styles/slider_style.h"
#include "widgets/slider_styles/symbol_shapes.h"

namespace tlvn
{

class Layoutable;
class SliderStyleFactory;
class SliderWidget;

namespace symbol_styles_detail
{
void add_number_key (Layoutable& owner, const char* key, float& value);
void add_colour_key (Layoutable& owner, const char* key, NamedColour& colour);
juce::Colour bar_colour_of (SliderWidget& slider);

/** The painters of the symbols drawn from the modulated value alone, over their background and
    in the slider's bar colour. */
template <typename Keys>
using PlainPainter = void (*) (juce::Graphics&, juce::Rectangle<float>, float, const Keys&, juce::Colour, juce::Colour);
} // namespace symbol_styles_detail

/** What every round symbol of the oscillator page shares: its name in the script, its number keys
    (`Keys`, with their defaults and their names), the centred square as its drawing area, a
    background colour key "back" (invisible unless the script says otherwise) and a copy of itself
    for `clone`. The shapes are `SymbolShapes`'. A symbol drawn from the modulated value alone
    over its background, in the slider's bar colour used as it is (without selection or dimming),
    paints with `painter`; the others leave it null and paint for themselves. A style with other
    colour keys registers them in an `add_colour_keys` of its own. */
template <typename Style, typename Keys, FixedName name, symbol_styles_detail::PlainPainter<Keys> painter = nullptr>
class SymbolStyle : public ISliderStyle
{
public:
    using ISliderStyle::paint_slider;
    void resized (juce::Slider&, juce::Rectangle<float> const& bounds) override { use_centred_square (bounds); }

    void paint_slider (juce::Graphics& g, float, float modulated_value, SliderWidget& slider) override
    {
        if constexpr (painter != nullptr)
            painter (g, area, modulated_value, _keys, _back.get_clr(), symbol_styles_detail::bar_colour_of (slider));
    }

    void add_named_parameters (Layoutable& owner) override
    {
        for (const auto& [key, value] : SymbolShapes::script_keys (_keys))
            symbol_styles_detail::add_number_key (owner, key, *value);
        static_cast<Style&> (*this).add_colour_keys (owner);
    }

    void add_colour_keys (Layoutable& owner) { symbol_styles_detail::add_colour_key (owner, "back", _back); }

    juce::String get_style_name() const override { return name.text; }

    std::unique_ptr<ISliderStyle> clone() const override
    {
        return std::make_unique<Style> (static_cast<const Style&> (*this));
    }

    Keys _keys;
    NamedColour _back { "invisible" };
};

/** "clr_dot": a dot that grows with the modulated value, ringed at the plain value. */
class ColourDotStyle : public SymbolStyle<ColourDotStyle, SymbolShapes::ColourDotKeys, "clr_dot">
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
};

/** "spread": two circles that move apart. */
class SpreadStyle : public SymbolStyle<SpreadStyle, SymbolShapes::SpreadKeys, "spread", SymbolShapes::paint_spread>
{
};

/** "pan": a left and a right circle, each shrinking as the value moves away from it. */
class PanStyle : public SymbolStyle<PanStyle, SymbolShapes::PanKeys, "pan", SymbolShapes::paint_pan>
{
};

/** "gain": a level triangle in the inset rectangle, filled with a gradient; no background. Its
    "back" is registered like the other symbols' but never painted: the triangle has no circle. */
class GainStyle : public SymbolStyle<GainStyle, SymbolShapes::GainKeys, "gain">
{
public:
    using ISliderStyle::paint_slider;
    void resized (juce::Slider&, juce::Rectangle<float> const& bounds) override { use_inset_rectangle (bounds); }
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void add_colour_keys (Layoutable& owner);
    NamedColour _top_clr { "red" };
    NamedColour _bot_clr { "green" };
};

/** "rozopos": a pie and a pointer that turn twice over the range, in a ring colour of its own. */
class RozoPosStyle : public SymbolStyle<RozoPosStyle, SymbolShapes::RozoPosKeys, "rozopos">
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    NamedColour _ring_clr { "rozo_pos_ring_clr" };
};

/** "tilt": a half disc that turns anticlockwise as the value rises, outlined at the plain value. */
class TiltStyle : public SymbolStyle<TiltStyle, SymbolShapes::TiltKeys, "tilt">
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
};

/** "moire_lines": a grating with a second one turning over it. */
class MoireLinesStyle
    : public SymbolStyle<MoireLinesStyle, SymbolShapes::MoireKeys, "moire_lines", SymbolShapes::paint_moire>
{
};

/** "spiral": a spiral that winds out and turns. */
class SpiralStyle : public SymbolStyle<SpiralStyle, SymbolShapes::SpiralKeys, "spiral", SymbolShapes::paint_spiral>
{
};

/** "star": a four-pointed star that opens and turns. */
class StarStyle : public SymbolStyle<StarStyle, SymbolShapes::StarKeys, "star", SymbolShapes::paint_star>
{
};

/** "rose": a rose curve whose petals change. */
class RoseStyle : public SymbolStyle<RoseStyle, SymbolShapes::RoseKeys, "rose", SymbolShapes::paint_rose>
{
};

/** "smooth": two crossed soft bands that widen. */
class SmoothStyle : public SymbolStyle<SmoothStyle, SymbolShapes::SmoothKeys, "smooth", SymbolShapes::paint_smooth>
{
};

/** "moon": phases of a moon, lit in the selected colour while the slider is selected. Its
    background key is "moon_back"; it has no "back". */
class MoonStyle : public SymbolStyle<MoonStyle, SymbolShapes::MoonKeys, "moon">
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void add_colour_keys (Layoutable& owner);
    NamedColour _moon_back { "shade3" };
};

/** Registers the twelve symbol styles with the factory. */
void add_symbol_styles (SliderStyleFactory& factory);

} // namespace tlvn
