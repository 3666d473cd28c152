// What the user feels of the product editor on a real instance (software rendering):
//  - editor_open_close: the time to open the editor (the host's createEditorIfNeeded, the window
//    put on the screen and shown) and the time to close it again (the host deleting it); the
//    counters open_mean_ms, open_worst_ms, close_mean_ms and close_worst_ms;
//  - editor_idle_tick: one 50 ms tick of an open editor while nothing changes (the page pieces'
//    timers, the focus check and the high-contrast poll).
// Needs a display: run it under xvfb-run; it skips itself without one.

#include "../presets/preset_files.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_processor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>

namespace tlvn
{
namespace editor_open_bench
{

using Clock = std::chrono::steady_clock;

double ms_since (Clock::time_point start)
{
    return std::chrono::duration<double, std::milli> (Clock::now() - start).count();
}

/** A product instance with its settings as a first start leaves them (software rendering), or
    null with the reason given to `state`. */
std::unique_ptr<TheProcessor> make_instance (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("no display: run under xvfb-run");
        return nullptr;
    }
    bench::own_data_home();
    setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);
    auto processor = std::make_unique<TheProcessor>();
    processor->_settings.removeValue ("DISABLE_OPEN_GL");
    return processor;
}

struct Times
{
    double total = 0.0;
    double worst = 0.0;
    int count = 0;

    void add (double ms)
    {
        total += ms;
        worst = std::max (worst, ms);
        ++count;
    }

    double mean() const { return count > 0 ? total / count : 0.0; }
};

void editor_open_close (benchmark::State& state)
{
    auto processor = make_instance (state);
    if (processor == nullptr)
        return;

    Times opening, closing;
    for (auto _ : state)
    {
        auto start = Clock::now();
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
        editor->addToDesktop (0);
        editor->setVisible (true);
        while (! editor->isShowing())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        const auto open_ms = ms_since (start);

        start = Clock::now();
        editor.reset();
        const auto close_ms = ms_since (start);

        opening.add (open_ms);
        closing.add (close_ms);
        state.SetIterationTime ((open_ms + close_ms) / 1000.0);

        // What the closed editor left to the message loop runs outside the measurement.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    state.counters["open_mean_ms"] = opening.mean();
    state.counters["open_worst_ms"] = opening.worst;
    state.counters["close_mean_ms"] = closing.mean();
    state.counters["close_worst_ms"] = closing.worst;
}

void editor_idle_tick (benchmark::State& state)
{
    auto processor = make_instance (state);
    if (processor == nullptr)
        return;

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    auto* ui = dynamic_cast<TheUi*> (editor.get());
    editor->addToDesktop (0);
    editor->setVisible (true);
    while (! editor->isShowing())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    ui->stopTimer();
    ui->on_timer_callback();

    for (auto _ : state)
        ui->on_timer_callback();
}

BENCHMARK (editor_open_close)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (50);
BENCHMARK (editor_idle_tick)->Unit (benchmark::kNanosecond);

} // namespace editor_open_bench
} // namespace tlvn
