// A switch of the editor's main tab while the instance renders 24 held notes on a thread of its
// own at the pace of a 48 kHz host (256-sample blocks): the main tab page switches to the next of
// the six tabs in turn, and the whole editor is then painted into an image, as the framework's
// software renderer paints a window. The counters are per switch: switch_ms for the switch alone,
// mean_ms and worst_ms for switch and paint together; the aim is under 50 ms.
// The editor is the product's, on the pages' test layout (the tabs with their buttons and pages).
// Needs a display: run it under xvfb-run; it skips itself without one.

#include "shown_editor.h"
#include "support/page_test_layout.h"
#include "the_editor/header/main_tab_uix.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_processor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace tlvn
{
namespace tab_switch_bench
{

using bench::Clock;
using bench::ms_since;

void main_tab_switch (benchmark::State& state)
{
    bench::PlayingEditor playing;
    if (! playing.open (state, test::page_test_layout()))
        return;
    auto& editor = playing.editor;
    auto* tabs = playing.ui->_uixset->get_uix<MainTabUix>();
    if (tabs == nullptr)
    {
        state.SkipWithError ("no product editor with main tabs");
        return;
    }

    juce::Image image (juce::Image::RGB, 1280, 800, false);
    double total_ms = 0.0;
    double switch_total_ms = 0.0;
    double worst_ms = 0.0;
    int switches = 0;
    for (auto _ : state)
    {
        const auto& button = tabs->_buttons[(switches + 1) % tabs->_buttons.size()];
        const auto start = Clock::now();
        tabs->switch_to_tab (button);
        const double switch_ms = ms_since (start);
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
        const double whole_ms = ms_since (start);
        state.SetIterationTime (whole_ms / 1000.0);
        total_ms += whole_ms;
        switch_total_ms += switch_ms;
        worst_ms = std::max (worst_ms, whole_ms);
        ++switches;
        // Lets the messages of the switch run, as between two clicks.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    state.counters["switch_ms"] = switches > 0 ? switch_total_ms / switches : 0.0;
    state.counters["mean_ms"] = switches > 0 ? total_ms / switches : 0.0;
    state.counters["worst_ms"] = worst_ms;
    state.SetLabel ("software, 24 voices");
}

BENCHMARK (main_tab_switch)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (120);

} // namespace tab_switch_bench
} // namespace tlvn
