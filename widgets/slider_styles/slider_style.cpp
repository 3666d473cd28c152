/*
 * Gives slider styles their shared behaviour: drawing-area layouts, colours for the selected and
 * disabled states, and a registry that turns layout-script keys into style objects. A key's
 * position in `style_keys()` is also its slot in `_makers`, so registering, testing and creating
 * go through the same lookup. The shared registry is filled once, during the first call of
 * `the_factory()`, before that call returns it.
 */
#include "widgets/slider_styles/slider_style.h"

#include "ui_kit/layoutable.h"
#include "widgets/slider_widget.h"

namespace tlvn
{

void ISliderStyle::set_slider_attributes (SliderWidget& slider)
{
    if (slider.getSliderStyle() != juce::Slider::RotaryHorizontalVerticalDrag)
        slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);

    // The read-only flag is the inverse of the current editability, so hiding the box leaves that
    // setting as it was.
    if (slider.getTextBoxPosition() != juce::Slider::NoTextBox || slider.getTextBoxWidth() != 0
        || slider.getTextBoxHeight() != 0)
        slider.setTextBoxStyle (juce::Slider::NoTextBox, ! slider.isTextBoxEditable(), 0, 0);
}

void ISliderStyle::paint_slider (juce::Graphics& g, float value, SliderWidget& slider)
{
    paint_slider (g, value, value, slider);
}

void ISliderStyle::resized (juce::Slider&, juce::Rectangle<float> const& bounds)
{
    use_full_bounds (bounds);
}

void ISliderStyle::add_named_parameters (Layoutable&) {}

void ISliderStyle::named_paremters_have_been_updated() {}

void ISliderStyle::use_full_bounds (juce::Rectangle<float> const& bounds)
{
    area = bounds;
    vertical = bounds.getWidth() < bounds.getHeight();
}

void ISliderStyle::use_centred_square (juce::Rectangle<float> const& bounds)
{
    // Bounds of 200 × 100 at the origin give side 100 and an area of 95 × 95 at (52.5, 2.5).
    // `vertical` keeps its earlier value.
    const float side = juce::jmin (bounds.getWidth(), bounds.getHeight());
    area = { bounds.getX() + (bounds.getWidth() - side) / 2.0f + 0.025f * side,
             bounds.getY() + (bounds.getHeight() - side) / 2.0f + 0.025f * side, 0.95f * side, 0.95f * side };
}

void ISliderStyle::use_inset_rectangle (juce::Rectangle<float> const& bounds)
{
    area = { bounds.getX() + 0.025f * bounds.getWidth(), bounds.getY() + 0.025f * bounds.getHeight(),
             0.95f * bounds.getWidth(), 0.95f * bounds.getHeight() };
}

bool ISliderStyle::is_disabled (const juce::Component& slider)
{
    // The framework's test includes every component above.
    return ! slider.isEnabled();
}

juce::Colour ISliderStyle::disabled_colour (juce::Colour colour)
{
    // Opacity is taken from the input, so darkening does not make the colour more transparent; a
    // grey channel of 0.7 becomes 0.5.
    const auto grey = colour.withSaturation (colour.getSaturation() * disabled_saturation);
    return juce::Colour::fromFloatRGBA (grey.getFloatRed() * dim_factor, grey.getFloatGreen() * dim_factor,
                                        grey.getFloatBlue() * dim_factor, colour.getFloatAlpha());
}

juce::Colour ISliderStyle::value_colour (SliderWidget& slider)
{
    // Tested first, so a slider that is both selected and disabled shows the disabled colour.
    if (is_disabled (slider))
        return disabled_colour (slider._bar_clr.get_clr());
    return slider._selected ? slider._selected_clr.get_clr() : slider._bar_clr.get_clr();
}

juce::Colour ISliderStyle::dimmed_background (SliderWidget& slider)
{
    const auto back = slider._back_clr.get_clr();
    if (! is_disabled (slider))
        return back;
    return juce::Colour::fromFloatRGBA (back.getFloatRed() * dim_factor, back.getFloatGreen() * dim_factor,
                                        back.getFloatBlue() * dim_factor, back.getFloatAlpha());
}

bool ISliderStyle::is_centred (const SliderWidget& slider)
{
    return slider._bound_param != nullptr && slider._bound_param->description.bipolar;
}

//==============================================================================
const juce::StringArray& SliderStyleFactory::style_keys()
{
    static const juce::StringArray keys { "bar",  "dial",   "elegant_dial", "full_dial", "ferol",
                                          "octopus", "clr_dot", "moire_lines", "spiral", "star",
                                          "spread", "rose", "rozopos", "tilt", "pan",
                                          "gain", "moon", "smooth", "tuning" };
    return keys;
}

SliderStyleFactory& SliderStyleFactory::the_factory()
{
    // Registration fills a local object passed by reference: a family that called `the_factory()`
    // from here would re-enter this static's initialisation, which is undefined behaviour.
    static SliderStyleFactory factory = [] {
        SliderStyleFactory f;
        register_slider_styles (f);
        return f;
    }();
    return factory;
}

bool SliderStyleFactory::add (const juce::String& key, Maker maker)
{
    // An unknown key gives -1, which must be turned away before the cast to an unsigned index. An
    // empty maker is refused too, so it cannot erase one already registered.
    const int index = style_keys().indexOf (key);
    if (index < 0 || maker == nullptr)
        return false; // a key the layout script cannot name
    _makers[(size_t) index] = std::move (maker);
    return true;
}

bool SliderStyleFactory::has (const juce::String& key) const
{
    const int index = style_keys().indexOf (key);
    return index >= 0 && _makers[(size_t) index] != nullptr;
}

std::unique_ptr<ISliderStyle> SliderStyleFactory::create (const juce::String& key) const
{
    const int index = style_keys().indexOf (key);
    if (index < 0 || _makers[(size_t) index] == nullptr)
        return nullptr;
    return _makers[(size_t) index]();
}

} // namespace tlvn
