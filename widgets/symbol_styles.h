#pragma once

#include "ui_kit/named_colour.h"
#include "widgets/slider_style.h"
#include "widgets/symbol_shapes.h"

namespace tlvn
{

class SliderStyleFactory;

/** What every round symbol of the oscillator page shares: the centred square as its drawing
    area, a background colour key "back" (invisible unless the script says otherwise) and a copy
    of itself for `clone`. The shapes are `SymbolShapes`'; the slider's bar colour is used as it
    is, without selection or dimming. */
template <typename Style>
class SymbolStyle : public ISliderStyle
{
public:
    void resized (juce::Slider&, juce::Rectangle<float> const& bounds) override { use_centred_square (bounds); }
    std::unique_ptr<ISliderStyle> clone() const override
    {
        return std::make_unique<Style> (static_cast<const Style&> (*this));
    }

    NamedColour _back { "invisible" };
};

/** "clr_dot": a dot that grows with the modulated value, ringed at the plain value. */
class ColourDotStyle : public SymbolStyle<ColourDotStyle>
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void add_named_parameters (Layoutable& owner) override;
    juce::String get_style_name() const override { return "clr_dot"; }
    SymbolShapes::ColourDotKeys _keys;
};

/** "spread": two circles that move apart. */
class SpreadStyle : public SymbolStyle<SpreadStyle>
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void add_named_parameters (Layoutable& owner) override;
    juce::String get_style_name() const override { return "spread"; }
    SymbolShapes::SpreadKeys _keys;
};

/** "pan": a left and a right circle, each shrinking as the value moves away from it. */
class PanStyle : public SymbolStyle<PanStyle>
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void add_named_parameters (Layoutable& owner) override;
    juce::String get_style_name() const override { return "pan"; }
    SymbolShapes::PanKeys _keys;
};

/** "gain": a level triangle in the inset rectangle, filled with a gradient; no background. */
class GainStyle : public SymbolStyle<GainStyle>
{
public:
    using ISliderStyle::paint_slider;
    void resized (juce::Slider&, juce::Rectangle<float> const& bounds) override { use_inset_rectangle (bounds); }
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void add_named_parameters (Layoutable& owner) override;
    juce::String get_style_name() const override { return "gain"; }
    SymbolShapes::GainKeys _keys;
    NamedColour _top_clr { "red" };
    NamedColour _bot_clr { "green" };
};

/** "rozopos": a pie and a pointer that turn twice over the range, in a ring colour of its own. */
class RozoPosStyle : public SymbolStyle<RozoPosStyle>
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void add_named_parameters (Layoutable& owner) override;
    juce::String get_style_name() const override { return "rozopos"; }
    SymbolShapes::RozoPosKeys _keys;
    NamedColour _ring_clr { "rozo_pos_ring_clr" };
};

/** "tilt": a half disc that turns anticlockwise as the value rises, outlined at the plain value. */
class TiltStyle : public SymbolStyle<TiltStyle>
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void add_named_parameters (Layoutable& owner) override;
    juce::String get_style_name() const override { return "tilt"; }
    SymbolShapes::TiltKeys _keys;
};

/** "moire_lines": a grating with a second one turning over it. */
class MoireLinesStyle : public SymbolStyle<MoireLinesStyle>
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void add_named_parameters (Layoutable& owner) override;
    juce::String get_style_name() const override { return "moire_lines"; }
    SymbolShapes::MoireKeys _keys;
};

/** "spiral": a spiral that winds out and turns. */
class SpiralStyle : public SymbolStyle<SpiralStyle>
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void add_named_parameters (Layoutable& owner) override;
    juce::String get_style_name() const override { return "spiral"; }
    SymbolShapes::SpiralKeys _keys;
};

/** "star": a four-pointed star that opens and turns. */
class StarStyle : public SymbolStyle<StarStyle>
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void add_named_parameters (Layoutable& owner) override;
    juce::String get_style_name() const override { return "star"; }
    SymbolShapes::StarKeys _keys;
};

/** "rose": a rose curve whose petals change. */
class RoseStyle : public SymbolStyle<RoseStyle>
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void add_named_parameters (Layoutable& owner) override;
    juce::String get_style_name() const override { return "rose"; }
    SymbolShapes::RoseKeys _keys;
};

/** "smooth": two crossed soft bands that widen. */
class SmoothStyle : public SymbolStyle<SmoothStyle>
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void add_named_parameters (Layoutable& owner) override;
    juce::String get_style_name() const override { return "smooth"; }
    SymbolShapes::SmoothKeys _keys;
};

/** "moon": phases of a moon, lit in the selected colour while the slider is selected. Its
    background key is "moon_back"; it has no "back". */
class MoonStyle : public SymbolStyle<MoonStyle>
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void add_named_parameters (Layoutable& owner) override;
    juce::String get_style_name() const override { return "moon"; }
    SymbolShapes::MoonKeys _keys;
    NamedColour _moon_back { "shade3" };
};

/** Registers the twelve symbol styles with the factory. */
void add_symbol_styles (SliderStyleFactory& factory);

} // namespace tlvn
