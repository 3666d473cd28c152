// What the user feels when dragging a dot of the envelope display in the product editor while
// 24 voices play on another thread:
//  - adsr_drag_step: one drag step of the decay dot, from the mouse event through the decay and
//    sustain gestures' writes to the display's timer turn that copies the values, emits the
//    change for the page's time texts and repaints a 600 × 300 display into an image (software
//    rendering).
// The counters mean_ms and worst_ms; the aim is one 60 Hz frame, 16.7 ms. Needs a display: run
// it under xvfb-run; it skips itself without one.

#include "../the_editor/shown_editor.h"
#include "params/float_value.h"
#include "params/plugin_param.h"
#include "support/mouse_events.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "widgets/modulation_editors/analog_adsr_widget.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace tlvn
{
namespace adsr_display_bench
{

void adsr_drag_step (benchmark::State& state)
{
    bench::ShownEditor shown;
    if (! shown.open (state))
        return;
    auto& processor = shown.processor;
    auto* ui = shown.ui;

    // As the envelope page sets it up.
    auto display = std::make_unique<AnalogADSRWidget2> (ui, processor->_model->_param_registry, "z00_main_adsr");
    display->_dot_size = 0.06f;
    display->_thick = 0.015f;
    display->_skew = 0.5f;
    display->_gap_fact = 2.0f;
    display->setSize (600, 300);
    if (! display->has_params())
    {
        state.SkipWithError ("the main envelope has no parameters");
        return;
    }

    // The notes start after the new instance's panic.
    auto voices = std::make_unique<bench::HeldVoices> (*processor);
    bench::pump_until ([&voices] { return voices->blocks > 16 + 24 + 8; }, 10000);

    const auto geo = display->geometry_of (display->read_values(), display->drawing_area (600, 300));
    const auto down = geo.p2;
    display->mouseDown (test::mouse_event (*display, down, down));
    if (display->_drag_mode != AnalogADSRWidget::decay_dot)
    {
        state.SkipWithError ("the press missed the decay dot");
        return;
    }

    juce::Image image (juce::Image::ARGB, 600, 300, true);
    double total = 0.0, worst = 0.0;
    int count = 0;
    for (auto _ : state)
    {
        // Back and forth over 100 pixels, up and down over 60: every step moves both values.
        const float step = (float) (count % 100);
        const juce::Point<float> at (down.x + (count / 100 % 2 == 0 ? step : 100.0f - step), down.y - step * 0.6f);
        const auto start = bench::Clock::now();
        display->mouseDrag (test::mouse_event (*display, at, down));
        display->refresh_if_stale();
        {
            juce::Graphics g (image);
            display->paintEntireComponent (g, false);
        }
        const auto ms = bench::ms_since (start);

        total += ms;
        worst = std::max (worst, ms);
        ++count;
        state.SetIterationTime (ms / 1000.0);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    display->mouseUp (test::mouse_event (*display, down, down));
    state.counters["mean_ms"] = count > 0 ? total / count : 0.0;
    state.counters["worst_ms"] = worst;

    voices.reset();
    display.reset();
}

BENCHMARK (adsr_drag_step)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (300);

} // namespace adsr_display_bench
} // namespace tlvn
