#pragma once

#include "core/binary_image.h"
#include "ui_kit/named_colour.h"
#include "widgets/slider_styles/image_bar_shapes.h"
#include "widgets/slider_styles/slider_style.h"

namespace tlvn
{

class SliderStyleFactory;

/** "ferol": a vertical bar whose value part shows up to two embedded pictures, each moved,
    turned, scaled and faded with the value by 24 keys (R, TX, TY, SX, SY, AL, each at value 0
    and 1 for picture a and b). The rest of the bar is covered in a plain colour, a grab band
    marks the plain value and, while the bound parameter has modulations, an orb in the strip
    on the left marks the modulated value. With every key at its default both pictures are
    scaled to nothing and invisible. */
class FerolSliderStyle : public ISliderStyle
{
public:
    FerolSliderStyle();

    void paint_slider (juce::Graphics& g, float value, SliderWidget& slider) override;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void resized (juce::Slider& slider, juce::Rectangle<float> const& bounds) override;
    void add_named_parameters (Layoutable& owner) override;

    /** Loads a picture whose name changed. A name that was asked for once is not looked up
        again, so a missing or broken picture is logged once, not at every key update. */
    void named_paremters_have_been_updated() override;

    juce::String get_style_name() const override { return "ferol"; }
    std::unique_ptr<ISliderStyle> clone() const override { return std::make_unique<FerolSliderStyle> (*this); }

    /** The pictures, the cover above the value (or around the band of a centred parameter) and
        the orb strip's background. */
    void draw_value_bar (juce::Graphics& g, bool centred, float value, SliderWidget& slider);

    ImageBarShapes::MovingImageKeys _a, _b;
    juce::String _file_a, _file_b;
    BinaryImage _image_a, _image_b;
    NamedColour _non_bar_clr { "shade4" };
    NamedColour _img_back_clr { "shade4" };
    NamedColour _orb_clr { "slider_selected" };
    float _orb_area_w = 0.2f;
    float _orb_size = 3.0f;
    juce::Rectangle<float> _full_bounds;

private:
    /** Loads `name` into `image` unless it was asked for already; logs a picture that does not
        decode (the loader logs a missing one). */
    static void load (BinaryImage& image, juce::String& requested, const juce::String& name);

    void draw_image (juce::Graphics& g, const BinaryImage& image, const ImageBarShapes::MovingImageKeys& keys, float u,
                     float fade) const;

    juce::String _requested_a, _requested_b;
};

/** "octopus": one embedded picture revealed from the value level down, under a dark value fill
    with a coloured sheen, with the value line and a ring at the value. The picture is scaled
    to the slider's size when the size or the picture changes (on the message thread, in
    `resized` and after key updates) and kept; a paint only draws the kept copy. */
class OctopusStyle : public ISliderStyle
{
public:
    using ISliderStyle::paint_slider;
    void paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider) override;
    void resized (juce::Slider& slider, juce::Rectangle<float> const& bounds) override;
    void add_named_parameters (Layoutable& owner) override;
    void named_paremters_have_been_updated() override;
    juce::String get_style_name() const override { return "octopus"; }
    std::unique_ptr<ISliderStyle> clone() const override { return std::make_unique<OctopusStyle> (*this); }

    juce::String _image;
    float _thick = 0.02f;
    ImageBarShapes::ScaledPicture _picture;
    NamedColour _fill_clr { "shade0" };
};

/** Registers "ferol" and "octopus" with the factory. */
void add_image_bar_styles (SliderStyleFactory& factory);

} // namespace tlvn
