// What the message thread spends on the output meters and on dragging a strip item, so that the
// meters follow the sound smoothly and a drag never stutters.
//
// meter_tick: one tick of two 25-LED level displays and the clip lamp with every value changed,
// as while a note plays: the timers' checks and the repaints they ask for, painted by the
// software renderer into the widgets' own sizes. Budget: 0.2 ms.
//
// strip_drag_step: one drag event in a horizontal strip of 7 block panels (each a framed panel
// with six dials and a caption), then one 10 ms animation tick, then (argument 1) the strip
// painted with its panels: what a frame of a drag costs. Budget: 4 ms. Argument 0 leaves the
// painting out: the strip's own share.

#include "widgets/buttons/strip_widget.h"
#include "widgets/meters/level_display.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <memory>

namespace tlvn
{
namespace strip_meter_bench
{

void meter_tick (benchmark::State& state)
{
    auto left = std::make_shared<PeakMeter>();
    auto right = std::make_shared<PeakMeter>();
    std::atomic<int> clip_state { 0 };
    LevelDisplay meter_l (nullptr, left);
    LevelDisplay meter_r (nullptr, right);
    ClipIndicator lamp (nullptr, [&] { return clip_state.load (std::memory_order_relaxed); });
    for (auto* display : { &meter_l, &meter_r })
    {
        display->stopTimer();
        display->_n_leds = 25.0f;
        display->setSize (200, 8);
    }
    lamp.stopTimer();
    lamp.setSize (14, 14);

    juce::Image meter_image (juce::Image::ARGB, 200, 8, true);
    juce::Image lamp_image (juce::Image::ARGB, 14, 14, true);
    int tick = 0;
    for (auto _ : state)
    {
        ++tick;
        left->_level.store (0.1f + 0.8f * (float) (tick % 10) / 10.0f);
        right->_level.store (0.1f + 0.8f * (float) ((tick + 5) % 10) / 10.0f);
        left->_clipped.store (tick % 7 == 0);
        clip_state.store (tick % 3);

        meter_l.timerCallback();
        meter_r.timerCallback();
        lamp.timerCallback();

        // The repaints the ticks asked for.
        for (auto* display : { &meter_l, &meter_r })
        {
            juce::Graphics g (meter_image);
            display->paint (g);
        }
        juce::Graphics g (lamp_image);
        lamp.paint (g);
    }
    state.SetItemsProcessed (state.iterations());
}

BENCHMARK (meter_tick)->Unit (benchmark::kMicrosecond);

/** A dial of a block panel. */
struct Dial
    : juce::Component
    , Layoutable
{
    Dial()
        : Layoutable (nullptr, *this, SizeHints())
    {
    }

    void paint (juce::Graphics& g) override
    {
        const auto area = getLocalBounds().toFloat().reduced (2.0f);
        g.setColour (juce::Colours::darkgrey);
        g.fillEllipse (area);
        juce::Path arc;
        arc.addCentredArc (area.getCentreX(), area.getCentreY(), area.getWidth() / 2.0f, area.getHeight() / 2.0f,
                           0.0f, -2.4f, 1.1f, true);
        g.setColour (juce::Colours::orange);
        g.strokePath (arc, juce::PathStrokeType (3.0f));
        g.setColour (juce::Colours::white);
        g.drawText ("0.42", getLocalBounds(), juce::Justification::centred);
    }
};

/** A block panel: a frame, a caption and six dials in two rows. */
struct Panel
    : juce::Component
    , Layoutable
{
    Panel()
        : Layoutable (nullptr, *this, SizeHints())
    {
        _frame_type = "block";
        for (auto& dial : dials)
            addAndMakeVisible (dial);
    }

    void resized() override
    {
        const int w = getWidth() / 3;
        const int h = (getHeight() - 20) / 2;
        for (int i = 0; i < 6; ++i)
            dials[i].setBounds ((i % 3) * w, 20 + (i / 3) * h, w, h);
    }

    void paint (juce::Graphics& g) override
    {
        paint_frame (g);
        g.setColour (juce::Colours::white);
        g.drawText ("DELAY", getLocalBounds().removeFromTop (20), juce::Justification::centred);
    }

    Dial dials[6];
};

juce::MouseEvent event_at (juce::Component& pressed, juce::Point<float> position, juce::Point<float> down_at)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position,
                             juce::ModifierKeys::leftButtonModifier, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &pressed,
                             &pressed, now, down_at, now, 1, true);
}

void strip_drag_step (benchmark::State& state)
{
    const bool with_painting = state.range (0) != 0;
    StripWidget_H strip (nullptr);
    strip.setSize (1400, 200);
    for (int i = 0; i < 7; ++i)
        strip.insert_item (std::make_unique<Panel>(), -1);

    // Lift the third panel.
    auto& pressed = *strip.get_item (2);
    const juce::Point<float> down (100.0f, 100.0f);
    strip._observer.mouse_down.emit (event_at (pressed, down, down));
    strip._observer.mouse_drag.emit (event_at (pressed, { 110.0f, 100.0f }, down));
    if (! strip.is_dragging())
    {
        state.SkipWithError ("the panel was not lifted");
        return;
    }
    strip.stopTimer(); // ticked here instead

    juce::Image image (juce::Image::ARGB, 1400, 200, true);
    int step = 0;
    for (auto _ : state)
    {
        // To and fro across the strip, as a hand moves; positions relative to the lifted panel,
        // which the strip moves with every event.
        const float dx = (step++ % 40 < 20) ? 15.0f : -15.0f;
        strip._observer.mouse_drag.emit (event_at (pressed, down + juce::Point<float> (dx, 0.0f), down));
        strip.timerCallback();

        if (with_painting)
        {
            juce::Graphics g (image);
            strip.paintEntireComponent (g, false);
        }
    }
    state.SetItemsProcessed (state.iterations());
    state.SetLabel (with_painting ? "painted" : "events and layout");
}

BENCHMARK (strip_drag_step)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

} // namespace strip_meter_bench
} // namespace tlvn
