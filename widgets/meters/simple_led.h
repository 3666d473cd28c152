#pragma once

#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn
{

/** One round status lamp: a circle two pixels smaller than the shorter side, centred, with a
    one-pixel rim. It has no state of its own: the layout script gives its colours, and owners
    show it off by greying it out. Message thread only. */
class SimpleLed : public juce::Component, public Layoutable
{
public:
    explicit SimpleLed (PluginUi* plugin_ui);

    void paint (juce::Graphics& g) override;

    /** The lamp's circle in a component of that size; empty when nothing fits. */
    static juce::Rectangle<float> lamp_bounds (int width, int height);

    /** The dark end of the lamp's gradient: red, green and blue at 5/9, truncated; alpha kept. */
    static juce::Colour shaded (juce::Colour colour);

    /** Above 0.5 the lamp is shaded towards its lower right, at or below it is flat. */
    float _pseudo_3d = 1.0f;
    NamedColour _on_clr { "led_on_clr" };
    NamedColour _shine_clr { "led_shine_clr" };
};

} // namespace tlvn
