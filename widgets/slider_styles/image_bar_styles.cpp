/*
 * Draws the "ferol" and "octopus" slider styles from geometry computed in ImageBarShapes. Both
 * hand the addresses of their own fields to the owner under text names; once those fields have
 * been filled in, named_paremters_have_been_updated loads the pictures they name. resized stores
 * the bounds that painting relies on, so it has to run before the first paint. Painting loads
 * nothing and works in layers, where later fills deliberately hide parts of earlier ones.
 */
#include "widgets/slider_styles/image_bar_styles.h"

#include "core/the_log.h"
#include "ui_kit/layoutable.h"
#include "widgets/slider_widget.h"

#include <cmath>

namespace tlvn
{

FerolSliderStyle::FerolSliderStyle()
{
    vertical = true;
}

void FerolSliderStyle::add_named_parameters (Layoutable& owner)
{
    using Keys = ImageBarShapes::MovingImageKeys;
    // Pairs each prefix with the key's fields at value 0 and value 1. The pointers to members let
    // the same row serve both pictures: "TX" yields TX_a0 for _a.tx0 and TX_b1 for _b.tx1.
    const std::pair<const char*, std::pair<float Keys::*, float Keys::*>> families[] = {
        { "R", { &Keys::r0, &Keys::r1 } },    { "TX", { &Keys::tx0, &Keys::tx1 } },
        { "TY", { &Keys::ty0, &Keys::ty1 } }, { "SX", { &Keys::sx0, &Keys::sx1 } },
        { "SY", { &Keys::sy0, &Keys::sy1 } }, { "AL", { &Keys::al0, &Keys::al1 } },
    };
    for (const auto& [prefix, ends] : families)
    {
        const juce::String p (prefix);
        owner._named_floats.add (p + "_a0", &(_a.*ends.first));
        owner._named_floats.add (p + "_a1", &(_a.*ends.second));
        owner._named_floats.add (p + "_b0", &(_b.*ends.first));
        owner._named_floats.add (p + "_b1", &(_b.*ends.second));
    }
    owner._named_strings.add ("file_a", &_file_a);
    owner._named_strings.add ("file_b", &_file_b);
    owner._named_strings.add ("non_bar_clr", &_non_bar_clr._name);
    owner._named_strings.add ("img_back_clr", &_img_back_clr._name);
    owner._named_strings.add ("orb_clr", &_orb_clr._name);
    owner._named_floats.add ("orb_area_w", &_orb_area_w);
    owner._named_floats.add ("orb_size", &_orb_size);
}

void FerolSliderStyle::load (BinaryImage& image, juce::String& requested, const juce::String& name)
{
    // An empty name leaves the picture loaded so far in place, unlike ScaledPicture, which drops
    // it.
    if (name.isEmpty() || name == requested)
        return;
    // Set before the load, so a failing name is neither looked up nor logged again at the next
    // update.
    requested = name;
    image.load (name);
    if (image.get_resource_name() == name && ! image.get_image().isValid())
        TheLog::log_static_error ("Can't decode binary image '" + name + "'");
}

void FerolSliderStyle::named_paremters_have_been_updated()
{
    load (_image_a, _requested_a, _file_a);
    load (_image_b, _requested_b, _file_b);
}

void FerolSliderStyle::resized (juce::Slider& slider, juce::Rectangle<float> const& bounds)
{
    // The whole slider is kept beside the bar because the pictures are placed relative to the full
    // width and height, while cover, grab and orb use only the bar.
    _full_bounds = bounds;
    area = ImageBarShapes::bar_area (bounds, _orb_area_w);
    vertical = true;
    if (slider.getSliderStyle() != juce::Slider::RotaryHorizontalVerticalDrag)
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
}

void FerolSliderStyle::draw_image (juce::Graphics& g, const BinaryImage& image,
                                   const ImageBarShapes::MovingImageKeys& keys, float u, float fade) const
{
    if (! image.get_image().isValid() || ! ImageBarShapes::usable (keys))
        return;
    const float opacity = ImageBarShapes::image_opacity (keys, fade);
    const auto transform = ImageBarShapes::image_transform (keys, u, _full_bounds.getWidth(), _full_bounds.getHeight());
    // Scale keys of 0, the defaults, flatten the transform to a singular one, so such a picture is
    // skipped here.
    if (opacity <= 0.0f || transform.isSingularity())
        return;
    // The image is drawn with the alpha of the current colour; an opacity of 0.5 becomes 128 of
    // 255.
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8)std::lround (opacity * 255.0f)));
    g.drawImageTransformed (image.get_image(), transform, false);
}

void FerolSliderStyle::draw_value_bar (juce::Graphics& g, bool centred, float value, SliderWidget&)
{
    const float fade = ImageBarShapes::fade (value, centred);
    // The pictures are not clipped to the value part, so they must come first: the cover and the
    // strip painted below hide whatever reaches beyond it. Picture b lies over picture a.
    draw_image (g, _image_a, _a, value, fade);
    draw_image (g, _image_b, _b, value, fade);

    g.setColour (_non_bar_clr.get_clr());
    for (const auto& part : ImageBarShapes::cover (area, value, centred))
        g.fillRect (part);

    g.setColour (_img_back_clr.get_clr());
    g.fillRect (ImageBarShapes::orb_strip (_full_bounds, _orb_area_w));
}

void FerolSliderStyle::paint_slider (juce::Graphics& g, float value, SliderWidget& slider)
{
    g.setColour (_img_back_clr.get_clr());
    g.fillRect (area);
    draw_value_bar (g, is_centred (slider), value, slider);
}

void FerolSliderStyle::paint_slider (juce::Graphics& g, float value, float modulated_value, SliderWidget& slider)
{
    g.setColour (_img_back_clr.get_clr());
    g.fillRect (area);
    // The pictures follow the plain value; the modulated one moves only the orb.
    draw_value_bar (g, is_centred (slider), value, slider);

    const auto marker = slider._selected ? slider._selected_clr.get_clr() : slider._grab_clr.get_clr();
    g.setColour (marker);
    // Drawn after the cover, which would otherwise paint over the part of the band above the
    // value.
    g.fillRect (ImageBarShapes::grab_band (area, value, slider._grab_size));

    // Whether the parameter has modulations is what the slider's timer last read.
    if (slider.shown_has_modulations())
    {
        g.setColour (slider._selected ? slider._selected_clr.get_clr() : _orb_clr.get_clr());
        g.fillEllipse (ImageBarShapes::orb (area, modulated_value, slider._grab_size, _orb_size));
    }
}

//==============================================================================================
void OctopusStyle::add_named_parameters (Layoutable& owner)
{
    owner._named_strings.add ("image", &_image);
    owner._named_floats.add ("thick", &_thick);
}

void OctopusStyle::named_paremters_have_been_updated()
{
    _picture.set_source_name (_image);
    // Before the first layout there is no size to scale to; resized then does the fitting.
    if (! area.isEmpty())
        _picture.fit_to (juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()));
}

void OctopusStyle::resized (juce::Slider&, juce::Rectangle<float> const& bounds)
{
    use_full_bounds (bounds);
    _picture.fit_to (juce::roundToInt (bounds.getWidth()), juce::roundToInt (bounds.getHeight()));
}

void OctopusStyle::paint_slider (juce::Graphics& g, float value, float, SliderWidget& slider)
{
    // NaN or infinity in any of these would carry through the layout into every coordinate drawn
    // below.
    if (area.isEmpty() || ! std::isfinite (value) || ! std::isfinite (_thick) || ! std::isfinite (slider._grab_size))
        return;

    const auto layout = ImageBarShapes::reveal_layout (area, value, slider._grab_size, _thick);
    const auto bar = slider._bar_clr.get_clr();
    const auto fill = _fill_clr.get_clr();
    g.setColour (juce::Colour::fromFloatRGBA (fill.getFloatRed() * dim_factor, fill.getFloatGreen() * dim_factor,
                                              fill.getFloatBlue() * dim_factor, fill.getFloatAlpha()));
    g.fillRect (layout.fill);
    // The gradient spans the whole area rather than the fill, so the tint at a given height stays
    // put while the value moves. Alpha 0x26 is 38 of 255, about 15 percent, which lets the fill
    // beneath show through.
    g.setGradientFill (juce::ColourGradient (bar.withAlpha ((juce::uint8)0x26), area.getX(), area.getY(),
                                             juce::Colours::black.withAlpha ((juce::uint8)0x26), area.getX(),
                                             area.getBottom(), false));
    g.fillRect (layout.fill);

    if (_picture.get_scaled().isValid())
    {
        g.setOpacity (layout.opacity);
        // The picture's top edge rides on the value line. It is as tall as the slider, so with the
        // level at 107 of 200 only its upper 93 rows fit and the rest runs past the bottom.
        g.drawImageTransformed (_picture.get_scaled(), juce::AffineTransform::translation (0.0f, layout.level), false);
    }

    const float x = area.getX(), w = area.getWidth(), y = layout.level, grab = layout.grab;
    g.setColour (bar);
    // The line is drawn in two halves that stop at the ring, leaving its inside open: with w = 100
    // and grab = 20 they end at x + 40 and x + 60.
    g.drawLine (x, y, x + (w - grab) / 2.0f, y, layout.thickness);
    g.drawLine (x + w, y, x + (w + grab) / 2.0f, y, layout.thickness);
    if (grab > 0.0f)
        g.drawEllipse (x + w / 2.0f - grab / 2.0f, y - grab / 2.0f, grab, grab, layout.thickness);
}

//==============================================================================================
void add_image_bar_styles (SliderStyleFactory& factory)
{
    // Each call builds a new style, so sliders do not share keys or pictures. The name given here
    // should stay equal to what get_style_name returns.
    factory.add ("ferol", [] { return std::make_unique<FerolSliderStyle>(); });
    factory.add ("octopus", [] { return std::make_unique<OctopusStyle>(); });
}

} // namespace tlvn
