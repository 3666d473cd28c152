#pragma once

#include "params/mod_src.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace tlvn
{

/** The live value bar of a modulation source: a 33 ms timer polls the source's aggregate value
    and repaints only when it moved; a unipolar source fills from the left edge, a bipolar one
    from the centre towards its sign.

    Threads: the timer (message thread) reads the source's atomics, without a lock, and stores
    what paint draws; paint, which may run on the OpenGL render thread, reads only those stored
    values and never the source. */
class ModSrcValueWidget
    : public juce::Component
    , public Layoutable
    , public juce::Timer
{
public:
    /** The source may be empty; the owner then gives `_mod_src` later. */
    explicit ModSrcValueWidget (PluginUi* plugin_ui, std::shared_ptr<IModSrc> source = {});
    ~ModSrcValueWidget() override;

    void paint (juce::Graphics& g) override;
    void timerCallback() override;

    /** The bar for a component of that size: a value that is not a number reads as 0, values
        beyond the ends fill to the end. */
    static juce::Rectangle<int> bar_bounds (int width, int height, float value, bool bipolar, float bipolar_fact);

    static constexpr int timer_interval_ms = 33;

    /** What the last poll read (0 for a value that is no number). */
    std::atomic<float> _agg_value { 0.0f };
    std::atomic<bool> _is_bipolar { false };
    NamedColour _value_clr { "mod_src_value" };

    /** The value the last paint drew; the start value forces the first repaint. */
    std::atomic<float> _painted_value { -666.6f };
    float _bipolar_fact = 1.0f;
    std::shared_ptr<IModSrc> _mod_src;
};

} // namespace tlvn
