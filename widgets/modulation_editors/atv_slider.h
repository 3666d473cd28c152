#pragma once

#include "core/shared_property.h"
#include "core/signal.h"
#include "ui_kit/named_colour.h"
#include "widgets/slider_widget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace tlvn
{

class ATVSyncer;

/** The bipolar depth dial of a modulation (-1..+1): a centre dot, a thin ring and, away from 0,
    a pie wedge from 12 o'clock, clockwise for positive depths, half a turn at +-1. `_value`
    mirrors the slider both ways and is what the depth binding follows; a double click brings
    the depth to 0 and then announces itself, so its owner can remove the modulation.

    Paint reads only what the message thread kept for it (the slider's position, whether the
    destination has a slider): it never searches the editor. Message thread only, but paint. */
class ATVSlider : public SliderWidget
{
public:
    explicit ATVSlider (PluginUi* plugin_ui);
    ~ATVSlider() override;

    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void startedDragging() override;
    void stoppedDragging() override;
    void valueChanged() override;

    /** Leaves the depth value it was bound to, if any: from now on the dial is its own. */
    void release_binding();

    /** Where paint puts the dial in a component of that size: the square of the dial. */
    static juce::Rectangle<float> dial_bounds (int width, int height, float size_factor);

    /** From now on the dial draws itself disabled while the editor shows no slider of the
        parameter: looked up now, then again on every tick of the dial's timer, since sliders
        come and go with the layouts. */
    void check_destination (const juce::String& param_id);

    /** The dial no longer minds its destination. */
    void stop_checking_destination();

    /** Whether a dial set to check its destination found no slider of it when it last looked;
        what paint draws. */
    bool destination_missing() const { return _dest_missing.load (std::memory_order_relaxed); }

    /** Looks for the destination's slider again and repaints when the answer changed. */
    void update_destination_missing();

    void timerCallback() override;

    /** How often a dial that checks its destination looks for its slider again. */
    static constexpr int destination_check_ms = 200;

    SharedProperty<bool> _is_enabled { "ATVSlider::_is_enabled", true };
    Signal<> on_double_click { "atv_slider::on_double_click" };
    Signal<> on_drag_start { "atv_slider::on_drag_start" };
    Signal<> on_drag_stop { "atv_slider::on_drag_stop" };
    SharedProperty<float> _value { "atv_slider::_value", 0.0f };
    NamedColour _pie_clr { "atv_pie_clr" };
    NamedColour _zero_clr { "atv_zero_clr" };
    NamedColour _disabled_clr { "atv_disabled_clr" };
    NamedColour _hover_clr { "atv_hoovered" };
    float _dot = 0.1f;
    float _ring = 0.05f;
    /** The depth binding that follows the selected parameter; the dial owns it. */
    std::shared_ptr<ATVSyncer> _atv_syncer;
    float _size_factor = 1.0f;
    /** Set through check_destination and stop_checking_destination. */
    bool _check_dest_exists = false;
    juce::String _dest_param_id;

private:
    /** Read by paint, which may run on the render thread; written on the message thread. */
    std::atomic<bool> _dest_missing { false };
};

} // namespace tlvn
