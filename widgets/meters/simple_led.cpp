/*
 * Draws one round lamp inside the component's shorter side, flat or with a diagonal gradient, then
 * a rim over its edge, and the frame last. Layout keys write straight into the members that the
 * painting reads, so nothing is cached between paints.
 */
#include "widgets/meters/simple_led.h"

namespace tlvn
{

SimpleLed::SimpleLed (PluginUi* plugin_ui)
    : Layoutable (plugin_ui, *this, SizeHints())
{
    _named_floats.add ("pseudo_3D", &_pseudo_3d);
    _named_strings.add ("on_clr", &_on_clr._name);
    _named_strings.add ("shine_clr", &_shine_clr._name);
}

juce::Rectangle<float> SimpleLed::lamp_bounds (int width, int height)
{
    // Two pixels come off the side, one for each edge: a 20 × 11 component gives side 11 and a
    // circle of 9 at (5, 1).
    const int side = juce::jmin (width, height);
    if (side <= 2)
        return {};
    // Integer halves, so an odd spare pixel goes to the right or the bottom, as for any lamp.
    return juce::Rectangle<int> ((width - side) / 2 + 1, (height - side) / 2 + 1, side - 2, side - 2).toFloat();
}

juce::Colour SimpleLed::shaded (juce::Colour colour)
{
    // The product is an int, so it cannot wrap at 8 bits: 255 gives 1275 / 9 = 141.
    const auto part = [] (juce::uint8 c) { return (juce::uint8) (c * 5 / 9); };
    return juce::Colour (part (colour.getRed()), part (colour.getGreen()), part (colour.getBlue()), colour.getAlpha());
}

void SimpleLed::paint (juce::Graphics& g)
{
    const auto lamp = lamp_bounds (getWidth(), getHeight());
    if (! lamp.isEmpty())
    {
        const auto colour = _on_clr.get_clr();
        if (_pseudo_3d <= 0.5f)
            g.setColour (colour);
        else
            g.setGradientFill (juce::ColourGradient (colour, lamp.getX(), lamp.getY(), shaded (colour), lamp.getRight(),
                                                     lamp.getBottom(), false));
        g.fillEllipse (lamp);

        g.setColour (_shine_clr.get_clr());
        g.drawEllipse (lamp, 1.0f);
    }
    paint_frame (g);
}

} // namespace tlvn
