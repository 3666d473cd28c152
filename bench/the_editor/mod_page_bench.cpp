// A click on a modulation source's item while the instance renders 24 held notes on a thread of
// its own at the pace of a 48 kHz host (256-sample blocks): the source becomes the selected one,
// the main tabs show the modulation page, "mod_tab" shows the source's page and the items follow
// the selection; then the whole editor is painted into an image, as the framework's software
// renderer paints a window. The clicks go round the strip's items and the expression items in
// turn. Counters per click: select_ms for the selection alone, mean_ms and worst_ms for selection
// and paint together; the aim is under 50 ms.
// The editor is the product's, with the product's item and page sections, on the modulation
// page's test window (the shipped window has no modulation page yet).
// Needs a display: run it under xvfb-run; it skips itself without one.

#include "modulation/mod_strip_state.h"
#include "shown_editor.h"
#include "support/mod_page_layout.h"
#include "the_editor/modulation_page/mod_sys_uix.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "widgets/buttons/strip_widget.h"
#include "widgets/modulation_editors/mod_src_exp_item_widget.h"
#include "widgets/modulation_editors/mod_src_widget.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace tlvn
{
namespace mod_page_bench
{

using bench::Clock;
using bench::ms_since;

void mod_source_select (benchmark::State& state)
{
    bench::PlayingEditor playing;
    if (! playing.open (state, test::mod_page_layout()))
        return;
    auto* ui = playing.ui;
    auto& editor = playing.editor;
    auto* strip = component_as<StripWidget> (ui->_uikit._try_get_as_component ("mod_strip"));
    if (strip == nullptr || ui->_uixset->get_uix<ModSysUix>() == nullptr)
    {
        state.SkipWithError ("no product editor with a modulation page");
        return;
    }

    juce::Array<ModSrcItemWidgetBase*> items;
    for (int i = 0; i < strip->num_items(); ++i)
        if (auto* item = dynamic_cast<ModSrcWidget*> (strip->get_item (i)))
            items.add (item);
    for (const juce::String name : { "exp1", "exp2", "exp3" })
        if (auto* item = component_as<ModSrcExpItemWidget> (ui->_uikit._try_get_as_component (name)))
            items.add (item);
    if (items.size() < 2)
    {
        state.SkipWithError ("fewer than two source items");
        return;
    }

    juce::Image image (juce::Image::RGB, 1280, 800, false);
    double total_ms = 0.0;
    double select_total_ms = 0.0;
    double worst_ms = 0.0;
    int clicks = 0;
    for (auto _ : state)
    {
        auto* item = items[clicks % items.size()];
        const auto start = Clock::now();
        item->get_selectable_layout()->_observer._on_mouse_down.emit();
        const double select_ms = ms_since (start);
        {
            juce::Graphics g (image);
            editor->paintEntireComponent (g, true);
        }
        const double whole_ms = ms_since (start);
        state.SetIterationTime (whole_ms / 1000.0);
        total_ms += whole_ms;
        select_total_ms += select_ms;
        worst_ms = std::max (worst_ms, whole_ms);
        ++clicks;
        // Lets the messages of the click run, as between two clicks.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    state.counters["select_ms"] = clicks > 0 ? select_total_ms / clicks : 0.0;
    state.counters["mean_ms"] = clicks > 0 ? total_ms / clicks : 0.0;
    state.counters["worst_ms"] = worst_ms;
    state.SetLabel ("software, 24 voices");
}

BENCHMARK (mod_source_select)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (120);

} // namespace mod_page_bench
} // namespace tlvn
