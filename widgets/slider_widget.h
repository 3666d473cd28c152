#pragma once

#include "core/signal.h"
#include "params/float_value.h"
#include "params/float_value_syncer.h"
#include "params/plugin_param.h"
#include "state/tlvn_undo_manager.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"
#include "ui_kit/syncable.h"
#include "widgets/slider_styles/slider_style.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

namespace tlvn
{

class SliderWidget;

/** Keeps a slider and a float value in step, both ways. Every user gesture on the slider (a
    drag, a double-click or Alt-click reset, one wheel step) is one gesture on the value inside
    one undo transaction named after the value; every change of the value, whatever made it,
    moves the slider on the message thread and is never written back. Writes are ignored while
    the right button or Ctrl is held. Message thread only. */
class SliderSyncer
    : public juce::Slider::Listener
    , public Receiver
{
public:
    SliderSyncer (SliderWidget* slider, std::shared_ptr<FloatValue> value, TlvnUndoManager* undo_manager);

    /** Drops deliveries already queued, leaves the slider, then the value. */
    ~SliderSyncer() override;

    SliderSyncer (const SliderSyncer&) = delete;
    SliderSyncer& operator= (const SliderSyncer&) = delete;

    void sliderValueChanged (juce::Slider* slider) override;
    void sliderDragStarted (juce::Slider* slider) override;
    void sliderDragEnded (juce::Slider* slider) override;

    /** Stops listening to the slider and to the value, for good; the destructor does it too. */
    void detach();

    /** Moves the slider to a ranged value that came from the value; nothing is written back. */
    void set_value (float ranged_value);

    const std::shared_ptr<FloatValue>& get_value() const { return _value_syncer.get_value(); }

    SliderWidget* _slider;
    FloatValueSyncer _value_syncer;
    TlvnUndoManager* _undo_manager;
    bool _setting_value = false;

    /** Set when a write of the current gesture was ignored (right button or Ctrl held). */
    bool _ignored_a_write = false;
};

/** The knob of the editor: a framework slider that is an element of the layout, binds to a
    parameter and shows its live modulation. A style (`ISliderStyle`) paints it; without one it
    is a red square.

    Threads: `paint` may run on the OpenGL render thread, so it draws only the values the
    message thread stored for a bound parameter: the slider's own changes store them at once,
    and a 33 ms timer stores the parameter's value and modulation (atomics the audio thread
    writes) and repaints only when one of them changed. An unbound slider paints its own
    position. Everything else is message thread. */
class SliderWidget
    : public juce::Slider
    , public Layoutable
    , public Syncable
    , public juce::Timer
{
public:
    explicit SliderWidget (PluginUi* plugin_ui);
    ~SliderWidget() override;

    /** Binds to the parameter's value and starts showing its modulation. */
    void sync_to (std::shared_ptr<PluginParam> param, TlvnUndoManager* undo_manager) override;

    /** Binds to a value that is no parameter: no modulation, no timer. Binding the value it is
        bound to already changes nothing. */
    void sync_to (std::shared_ptr<FloatValue> value, TlvnUndoManager* undo_manager);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    bool is_dragable() const override { return false; }

    /** Reads the bound parameter's values to show (its value, its modulation, its ranged
        value) and repaints when they changed; nothing without a bound parameter, whose slider
        paints its own position. Message thread. */
    void take_values();

    /** The stored values paint draws for a bound parameter: 0..1. */
    float shown_value() const { return _shown_value.load (std::memory_order_relaxed); }
    float shown_modulated_value() const { return _shown_modulated.load (std::memory_order_relaxed); }

    /** The ranged value of the bound parameter as the timer last stored it. */
    float shown_ranged_value() const { return _shown_ranged.load (std::memory_order_relaxed); }

    /** Whether the bound parameter had modulations when the timer last looked. */
    bool shown_has_modulations() const { return _shown_has_modulations.load (std::memory_order_relaxed); }

    /** Interval of the modulation display. */
    static constexpr int timer_interval_ms = 33;

    std::shared_ptr<ISliderStyle> _style;
    bool _selected = false;
    std::shared_ptr<SliderSyncer> _syncer;
    std::shared_ptr<PluginParam> _bound_param;

    /** What the last paint drew, -1 before the first one; compared only. */
    float _last_painted_value = -1.0f;
    float _last_painted_modulated_value = -1.0f;

    float _grab_size = 0.02f;
    float _frame = 0.0f;
    NamedColour _grab_clr { "bar_slider_grab" };
    NamedColour _back_clr { "bar_slider_back" };
    NamedColour _bar_clr { "bar_slider_val" };
    NamedColour _selected_clr { "slider_selected" };
    NamedColour _selected_text_clr { "slider_selected_text" };

private:
    /** Follows the slider's own changes, whoever made them, for the values paint draws. */
    struct Watch : juce::Slider::Listener
    {
        explicit Watch (SliderWidget& s)
            : slider (s)
        {
        }
        void sliderValueChanged (juce::Slider*) override { slider.take_values(); }
        SliderWidget& slider;
    };

    Watch _watch { *this };
    bool _right_press = false;
    std::atomic<float> _shown_value { 0.0f };
    std::atomic<float> _shown_modulated { 0.0f };
    std::atomic<float> _shown_ranged { 0.0f };
    std::atomic<bool> _shown_has_modulations { false };
};

} // namespace tlvn
