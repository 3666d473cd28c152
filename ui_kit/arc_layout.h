#pragma once

#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace tlvn
{

/** Places its children along a circular arc: each gets a cell as wide as its share of a
    horizontal layout and as high as the layout, both scaled, centred on the point of the arc at
    the middle of its weight range. Angles are in turns, 0 straight up, clockwise positive.
    Message thread only. */
class ArcLayout
    : public juce::Component
    , public Layoutable
{
public:
    ArcLayout (PluginUi* plugin_ui, const SizeHints& hints);
    ~ArcLayout() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    float _cx = 0.0f;    // centre's offset from the middle, fraction of the width
    float _cy = 2.0f;    // centre's offset from the middle, fraction of the height
    float _rad = 1.0f;   // radius, multiple of _cy times the height
    float _phi1 = -0.2f; // where the arc starts, in turns
    float _phi2 = 0.2f;  // where it ends
    float _scale = 0.9f; // a child's size relative to its cell
    NamedColour _back_clr { "invisible" };
};

} // namespace tlvn
