#pragma once

#include "the_plugin/the_out.h"
#include "ui_kit/layoutable.h"
#include "ui_kit/named_colour.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace tlvn
{

class PluginUi;

/** A row of LED bars showing the level of one output channel, from −range dB at the left to
    +12 dB at the right. The LEDs at and above 0 dB are the hot zone. The output stage fills the
    meter on the audio thread; a 33 ms timer reads it (relaxed atomics, no lock), keeps the level
    and the clip flag and repaints only when either moved. Paint draws only what the timer kept,
    never the meter itself, as it may run on the render thread; all else runs on the message
    thread. */
class LevelDisplay
    : public juce::Component
    , public Layoutable
    , public juce::Timer
{
public:
    /** Takes a first reading and starts polling; a null meter shows nothing and the timer then
        does nothing. */
    LevelDisplay (PluginUi* plugin_ui, std::shared_ptr<PeakMeter> meter);
    ~LevelDisplay() override;

    /** The bar fraction of a peak: 0 for −range dB (and for silence, a negative or non-finite
        peak), 1 for +12 dB, clamped to 0..1. A peak of 1.0 reads +3.0103 dB, the level of a
        full-scale sine's RMS convention. */
    static float level_of (float peak, float range_db) noexcept;

    /** The position of 0 dB in LEDs: range × count ÷ (range + 12). LEDs below it are normal,
        those at or above it hot. */
    static float zero_mark (float range_db, int count) noexcept;

    /** The level the meter holds now; 0 without a meter. Reads the meter's atomics: timer only. */
    float current_level() const noexcept;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    static constexpr int timer_ms = 33;

    std::shared_ptr<PeakMeter> _meter;
    NamedColour _active_clr { "shade7" };
    NamedColour _inactive_clr { "shade3" };
    NamedColour _hot_clr { "shade4" };
    NamedColour _clipped_clr { "red" };
    NamedColour _hot_clipped_clr { "alarm_red" };
    float _n_leds = 50.0f;
    /** What the last reading of the meter kept, which paint draws; the level stays −1 without
        a meter. */
    float _last_level = -1.0f;
    bool _last_clipped = false;
    float _last_range_db = 60.0f;

private:
    /** Reads the meter into the kept values; whether they changed. */
    bool take_reading() noexcept;
};

/** A round lamp that tells whether the output recently clipped (state 2) or limited (state 1),
    or neither (state 0, transparent in the product's colours). A 50 ms timer asks the state
    function, keeps its answer and repaints when it changed; paint draws the kept state and never
    asks the function itself. Message thread only. */
class ClipIndicator
    : public juce::Component
    , public Layoutable
    , public juce::Timer
{
public:
    /** `clip_state` is asked on the message thread, once here and then by the timer; it must
        only read atomics. An empty function draws nothing. */
    ClipIndicator (PluginUi* plugin_ui, std::function<int()> clip_state);
    ~ClipIndicator() override;

    void timerCallback() override;
    void paint (juce::Graphics& g) override;

    static constexpr int timer_ms = 50;

    std::function<int()> _clip_state;
    NamedColour _clr0 { "clip_0_clr" };
    NamedColour _clr1 { "clip_1_clr" };
    NamedColour _clr2 { "clip_2_clr" };
    /** The state the last reading kept, which paint draws; −1 without a state function. */
    int _last_state = -1;
};

} // namespace tlvn
