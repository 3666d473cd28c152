#pragma once

#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>
#include <vector>

namespace tlvn
{

class PluginParam;

/** The transfer curve of a curve mapper: t to the power curvature^(−value), drawn from the
    bottom-left to the top-right corner, where value is the mapper's bend parameter with the
    modulation it gets right now. Straight at 0; positive values bow it up and left, negative
    ones down and right.

    A 50 ms message-thread timer reads the parameter's value and its published modulation sum
    (atomics) and repaints only when the bend changed; `paint` draws the stored bend and never
    touches the parameter, so it may run on the OpenGL render thread. */
class CurveMapWidget : public juce::Component, public Layoutable, private juce::Timer
{
public:
    static constexpr int timer_ms = 50;

    /** The bend shown before the first tick: far from any real value, so that tick repaints. */
    static constexpr float not_shown_yet = -1000.0f;

    CurveMapWidget (PluginUi* plugin_ui, std::shared_ptr<PluginParam> param);
    ~CurveMapWidget() override;

    void paint (juce::Graphics& g) override;

    /** Reads the bend with its modulation and repaints when it changed. */
    void timerCallback() override;

    /** How many points the curve has at that width: one per 5 pixels, at least 20. */
    static int num_points (int width);

    /** The curve's points in a width × height box: t from 0 to 1 in num_points (width) even
        steps, at (t·width, (1 − t^e)·height) with e = curvature^(−bend). Empty when e is not a
        positive finite number (a curvature of 0 or below, or the bend not shown yet). */
    static std::vector<juce::Point<float>> curve_points (int width, int height, float bend, float curvature);

    float get_shown_value() const { return _shown_value; }

    NamedColour _line_clr { "shade6" };
    float _thick = 2.0f;
    float _curvature = 2.0f;

    /** How often `paint` ran; for tests of when the curve repaints. */
    std::atomic<int> _paints { 0 };

private:
    std::shared_ptr<PluginParam> _param;
    float _shown_value = not_shown_yet;
};

} // namespace tlvn
