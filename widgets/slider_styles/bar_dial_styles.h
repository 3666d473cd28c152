#pragma once

#include "widgets/slider_styles/slider_style.h"

namespace tlvn
{

/** The sweep of a dial: half of it, as a fraction of a half turn, on each side of twelve
    o'clock. Angles in radians, 0 at twelve o'clock, clockwise. */
struct DialSweep
{
    float dial_frac = 0.8f;

    float start() const { return juce::MathConstants<float>::twoPi - juce::MathConstants<float>::pi * dial_frac; }
    float end() const { return juce::MathConstants<float>::twoPi + juce::MathConstants<float>::pi * dial_frac; }

    /** The angle of a 0..1 value. */
    float angle (float value) const { return start() + juce::MathConstants<float>::twoPi * dial_frac * value; }

    /** The value arc's angles (from, to): from the start of the sweep, or from twelve o'clock for
        a centred parameter. From equals to when there is nothing to draw. */
    std::pair<float, float> value_arc (float value, bool centred) const
    {
        if (centred)
            return { 0.0f, (juce::MathConstants<float>::twoPi * value - juce::MathConstants<float>::pi) * dial_frac };
        return { start(), angle (value) };
    }
};

/** "bar": a flat bar filled up to the modulated value, with a grab at the plain value; vertical
    when the slider is taller than wide. */
class FlatBarSliderStyle : public ISliderStyle
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, SliderWidget& slider) override;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void resized (juce::Slider& slider, juce::Rectangle<float> const& bounds) override;
    juce::String get_style_name() const override { return "bar"; }
    std::unique_ptr<ISliderStyle> clone() const override { return std::make_unique<FlatBarSliderStyle> (*this); }

    /** Fills the value part of the bar with the current colour. */
    void draw_value_bar (juce::Graphics& g, bool is_vertical, bool centred, float value) const;

    /** The rectangle `draw_value_bar` fills. */
    juce::Rectangle<float> value_bar (bool is_vertical, bool centred, float value) const;

    /** The grab's rectangle at a value. */
    juce::Rectangle<float> grab (float value, float grab_size) const;

private:
    void paint_bar (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider, bool with_grab);
};

/** "dial": a track ring with the value arc over it and a pointer at the plain value. */
class DialSliderStyle : public ISliderStyle
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void add_named_parameters (Layoutable& owner) override;
    juce::String get_style_name() const override { return "dial"; }
    std::unique_ptr<ISliderStyle> clone() const override { return std::make_unique<DialSliderStyle> (*this); }

    float dial_frac = 0.8f;
    float thick = 0.1f;
    float thick_back = -1.0f;
};

/** "full_dial": a closed ring with a pointer, both in the value colour; no modulation shown. */
class FullDialStyle : public ISliderStyle
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void add_named_parameters (Layoutable& owner) override;
    juce::String get_style_name() const override { return "full_dial"; }
    std::unique_ptr<ISliderStyle> clone() const override { return std::make_unique<FullDialStyle> (*this); }

    float dial_frac = 0.8f;
    float thick = 0.1f;
};

/** "elegant_dial": the standard knob: track, a translucent knob, the value arc and an orbiter
    on the track at the plain value. */
class ElegantDialStyle : public ISliderStyle
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void add_named_parameters (Layoutable& owner) override;
    juce::String get_style_name() const override { return "elegant_dial"; }
    std::unique_ptr<ISliderStyle> clone() const override { return std::make_unique<ElegantDialStyle> (*this); }

    /** The value colour (selected, or dimmed while disabled). */
    static juce::Colour get_orbiter_clr (SliderWidget& slider) { return value_colour (slider); }

    float dial_frac = 0.8f;
    float thick = 0.1f;
    float knob_size = 0.7f;
    float knob_alpha = 0.4f;
};

/** "tuning": a pitch as a signed whole number ("+-0", "+7", "-3"), right-aligned; drawn only
    for a slider bound to a parameter. */
class TuningStyle : public ISliderStyle
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, SliderWidget& slider) override;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    juce::String get_style_name() const override { return "tuning"; }
    std::unique_ptr<ISliderStyle> clone() const override { return std::make_unique<TuningStyle> (*this); }

    /** The text of a ranged value: rounded half away from zero, "+-" before zero, "+" before
        positive numbers. */
    static juce::String text_of (float ranged);
};

/** Registers "bar", "dial", "full_dial", "elegant_dial" and "tuning". */
void add_bar_and_dial_styles (SliderStyleFactory& factory);

} // namespace tlvn
