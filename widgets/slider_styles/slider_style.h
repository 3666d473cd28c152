#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tlvn
{

class Layoutable;
class SliderWidget;

/** How a slider looks. A `SliderWidget` draws nothing itself: its style paints it and lays out
    its drawing area, and may bring keys of its own onto the slider's layout-script line.

    Styles are made by name through `SliderStyleFactory`. Each family of styles lives in its own
    file and registers its makers there (see `register_slider_styles`). Message thread only. */
class ISliderStyle
{
public:
    virtual ~ISliderStyle() = default;

    /** Makes the framework slider a rotary one dragged both ways, without a text box; only what
        differs is changed, so applying it again costs nothing. The same for every style. */
    virtual void set_slider_attributes (SliderWidget& slider);

    /** Paints a slider that is bound to no parameter: one value. By default the two-value
        form with the same value twice, so the modulation marks coincide with the value's. */
    virtual void paint_slider (juce::Graphics& g, float value, SliderWidget& slider);

    /** Paints a slider bound to a parameter: the 0..1 value and the modulated 0..1 value. */
    virtual void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) = 0;

    /** Recomputes the drawing area from the slider's bounds; by default the full bounds, with
        `vertical` set when they are taller than wide. */
    virtual void resized (juce::Slider& slider, juce::Rectangle<float> const& bounds);

    /** Registers the style's keys in the owning cell's key maps, pointing at the style's own
        members: numbers at floats, colours at a `NamedColour`'s name, image names at texts.
        The base has none. */
    virtual void add_named_parameters (Layoutable& owner);

    /** Called after the layout script applied key values. */
    virtual void named_paremters_have_been_updated();

    /** The style's key, as the layout script names it. */
    virtual juce::String get_style_name() const = 0;

    /** A new style of the same class with a copy of every member (images share their pixels). */
    virtual std::unique_ptr<ISliderStyle> clone() const = 0;

    // Rules every style shares ---------------------------------------------------------------

    /** The drawing area is the bounds; `vertical` when taller than wide. */
    void use_full_bounds (juce::Rectangle<float> const& bounds);

    /** The drawing area is the square of 0.95 × the shorter side, centred in the bounds. */
    void use_centred_square (juce::Rectangle<float> const& bounds);

    /** The drawing area is the bounds shrunk by 2.5 % of their size on every side. */
    void use_inset_rectangle (juce::Rectangle<float> const& bounds);

    /** Whether the slider or a component above it is disabled. */
    static bool is_disabled (const juce::Component& slider);

    /** The selected colour while selected, else the bar colour; a disabled slider's bar colour
        desaturated and darkened instead. */
    static juce::Colour value_colour (SliderWidget& slider);

    /** The background colour, darkened while disabled. */
    static juce::Colour dimmed_background (SliderWidget& slider);

    /** Whether the bound parameter is drawn from the middle of its range (pan-type). */
    static bool is_centred (const SliderWidget& slider);

    /** The colour of a disabled slider's value: desaturated, then × 1/1.4. */
    static juce::Colour disabled_colour (juce::Colour colour);

    /** The factor by which a disabled slider's colours are darkened: 1/1.4. */
    static constexpr float dim_factor = 1.0f / 1.4f;

    /** The saturation a disabled slider's value colour keeps (of its own). */
    static constexpr float disabled_saturation = 0.25f;

    bool vertical = false;
    juce::Rectangle<float> area;

protected:
    ISliderStyle() = default;
    ISliderStyle (const ISliderStyle&) = default;
    ISliderStyle& operator= (const ISliderStyle&) = default;
};

/** Makes slider styles from their layout-script keys. The keys are fixed and tried in a fixed
    order; a family of styles adds the makers of its keys from its own file. A key that is not
    one of the fixed keys, or that no family has registered, makes no style. */
class SliderStyleFactory
{
public:
    using Maker = std::function<std::unique_ptr<ISliderStyle>()>;

    /** The style keys in the order they are tried. */
    static const juce::StringArray& style_keys();

    /** The factory every slider uses, filled by `register_slider_styles` on first use. */
    static SliderStyleFactory& the_factory();

    /** Registers the maker of a key; false (and nothing registered) when the key is none of
        `style_keys()`. A second maker replaces the first. */
    bool add (const juce::String& key, Maker maker);

    /** A new style with its defaults, or null for a key naming no registered style. */
    std::unique_ptr<ISliderStyle> create (const juce::String& key) const;

    bool has (const juce::String& key) const;

private:
    std::vector<Maker> _makers = std::vector<Maker> ((size_t) style_keys().size());
};

/** Teaches the factory every family of styles. The ONE place where families are listed: each
    family declares its registration function in its header and adds one call here. */
void register_slider_styles (SliderStyleFactory& factory);

} // namespace tlvn
