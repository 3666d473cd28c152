// What the modulation strip's value bars cost the message thread while notes play: one 33 ms
// tick of twelve strip items' bars, each polling its live source of an instance that renders 24
// held notes on a thread of its own at the pace of a 48 kHz host, plus the paints the moved bars
// ask for (software renderer, 120 x 4 pixels each). Counters: repaints per tick.
//  - argument 0: ticks back to back, so most bars find the value they drew last (an idle tick);
//  - argument 1: every bar counts as moved, as when all twelve sources move between two ticks
//    33 ms apart (the worst tick).

#include "../presets/preset_files.h"
#include "../ui_kit/held_voices.h"
#include "modulation/mod_src_provider.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "widgets/modulation_editors/mod_src_value_widget.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace tlvn
{
namespace mod_src_value_bench
{

void value_bars_tick (benchmark::State& state)
{
    const bool all_moved = state.range (0) != 0;
    bench::own_data_home();
    setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);

    TheProcessor processor;
    bench::HeldVoices voices (processor);
    if (! bench::pump_until ([&] { return voices.blocks > 16 + 24 + 8; }, 10000))
    {
        state.SkipWithError ("the instance does not play");
        return;
    }

    const auto sources = processor._model->_mod_src_provider->get_newest_list();
    if (sources == nullptr || sources->isEmpty())
    {
        state.SkipWithError ("no live sources");
        return;
    }

    // Twelve items; an instance starts with fewer sources, so some are shown twice.
    constexpr int num_items = 12;
    std::vector<std::unique_ptr<ModSrcValueWidget>> bars;
    for (int i = 0; i < num_items; ++i)
    {
        bars.push_back (std::make_unique<ModSrcValueWidget> (nullptr, sources->getReference (i % sources->size())));
        bars.back()->stopTimer();
        bars.back()->setSize (120, 4);
        bars.back()->_bipolar_fact = 2.0f;
    }

    juce::Image image (juce::Image::ARGB, 120, 4, true);
    long repaints = 0;
    for (auto _ : state)
    {
        for (auto& bar : bars)
        {
            if (all_moved)
                bar->_painted_value.store (-666.6f);
            bar->timerCallback();
            // The repaint the tick asked for, painted at once.
            if (bar->_painted_value.load() != bar->_agg_value.load())
            {
                juce::Graphics g (image);
                bar->paint (g);
                ++repaints;
            }
        }
    }
    state.counters["repaints_per_tick"] = benchmark::Counter ((double) repaints / (double) state.iterations());
    state.SetItemsProcessed (state.iterations());
}

BENCHMARK (value_bars_tick)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond)->MinTime (0.5);

} // namespace mod_src_value_bench
} // namespace tlvn
