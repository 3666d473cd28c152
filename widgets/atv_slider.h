#pragma once

#include "core/shared_property.h"
#include "core/signal.h"
#include "ui_kit/named_colour.h"
#include "widgets/slider_widget.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace tlvn
{

class ATVSyncer;

/** The bipolar depth dial of a modulation (-1..+1): a centre dot, a thin ring and, away from 0,
    a pie wedge from 12 o'clock, clockwise for positive depths, half a turn at +-1. `_value`
    mirrors the slider both ways and is what the depth binding follows; a double click brings
    the depth to 0 and then announces itself, so its owner can remove the modulation.

    Paint reads only message-thread state (the slider's position, the editor's sliders), as
    every unbound slider does. Message thread only. */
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

    /** Whether a dial set to check its destination finds no slider of it in the editor. */
    bool destination_missing() const;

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
    bool _check_dest_exists = false;
    juce::String _dest_param_id;
};

} // namespace tlvn
