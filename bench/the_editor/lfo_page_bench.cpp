// One 50 ms tick of an LFO's edit page in the product editor while 24 voices play, each on its
// own phase of the LFO (software rendering): the page's timer (the mapper strip's controller and
// the LFO's: rate, tempo and the retrigger look), the panels of the LFO's strip (a CURVE and a
// visualizer, which evaluates the LFO for every sounding voice) and the shape editor's phase dots.
// Between ticks the rate and the loop switch move, so the rate text and the retrigger look do their
// work. Counters: mean_ms and worst_ms of one tick; the aim is well under 1 ms. Needs a display:
// run it under xvfb-run; it skips itself without one.

#include "../ui_kit/held_voices.h"
#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/voice_block.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "shown_editor.h"
#include "state/ids.h"
#include "the_editor/modulation_page/mod_src_cfo_uix.h"
#include "the_editor/modulation_page/mod_src_cfo_widget.h"
#include "the_editor/sound_pages/block_strip_uix.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "the_editor/sound_pages/block_widget.h"
#include "the_plugin/the_model.h"
#include "ui_kit/uix_helper.h"
#include "widgets/modulation_editors/mseg_display.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <memory>

namespace tlvn
{
namespace lfo_page_bench
{

/** The block panels under `c`, in order. */
void collect_panels (juce::Component& c, juce::Array<BlockWidget*>& into)
{
    for (auto* child : c.getChildren())
    {
        if (auto* panel = dynamic_cast<BlockWidget*> (child))
            into.add (panel);
        collect_panels (*child, into);
    }
}

void lfo_page_tick (benchmark::State& state)
{
    bench::ShownEditor shown;
    if (! shown.open (state))
        return;
    auto& model = *shown.processor->_model;
    auto* ui = shown.ui;

    juce::ValueTree lfo;
    for (const auto& tree : model.get_all_active_lfo_vts())
        if ((int) tree[ID::MOD_SRC_INDEX] == 1)
            lfo = tree;
    auto poly = model._param_registry->get_param ("cfo1_POLY");
    auto rate = model._param_registry->get_param ("cfo1_RATE");
    auto loops = model._param_registry->get_param ("cfo1_LOOPS");
    if (! lfo.isValid() || poly == nullptr || rate == nullptr || loops == nullptr)
    {
        state.SkipWithError ("LFO 1 is missing");
        return;
    }
    poly->value->set_value_01_wo_um (1.0f);

    auto page = std::make_unique<ModSrcCfoWidget> (ui, lfo, ui->_undo_manager, model._modulation_registry);
    UixHelper::sync_to_state (page->_kit, lfo, *model._param_registry);
    page->setBounds (0, 0, 900, 360);
    ui->addAndMakeVisible (*page);
    page->stopTimer();

    auto& strip = *page->_block_strip_uix->strip_state;
    strip.user_action_remove_all();
    for (const auto* type : { "ModSysCurve", "ModVis" })
    {
        const auto blocks = strip._reference_chain->get_fx_of_type (type);
        if (blocks.empty() || ! strip.user_action_append_block (*blocks.front()).isValid())
        {
            state.SkipWithError ("the LFO's strip takes no CURVE or visualizer");
            return;
        }
    }
    juce::Array<BlockWidget*> panels;
    collect_panels (*page, panels);
    for (auto* panel : panels)
        panel->stopTimer();
    auto* display = page->_kit.get_as<MSEGDisplay> ("mseg");
    display->stopTimer();

    // The notes start after the new instance's panic.
    bench::HeldVoices voices (*shown.processor);
    bench::pump_until ([&] { return voices.blocks > 16 + 24 + 8; }, 10000);

    double total = 0.0, worst = 0.0;
    int count = 0;
    for (auto _ : state)
    {
        rate->value->set_value_01_wo_um (count % 2 == 0 ? 0.3f : 0.6f);
        loops->value->set_value_01_wo_um (count % 10 < 5 ? 1.0f : 0.0f);

        const auto start = bench::Clock::now();
        page->timerCallback();
        for (auto* panel : panels)
            panel->timerCallback();
        display->update_phase_dots();
        const auto ms = bench::ms_since (start);

        total += ms;
        worst = std::max (worst, ms);
        ++count;
        state.SetIterationTime (ms / 1000.0);

        // The repaints the tick asked for run outside the measurement.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    state.counters["panels"] = panels.size();
    state.counters["mean_ms"] = count > 0 ? total / count : 0.0;
    state.counters["worst_ms"] = worst;

    page.reset();
}

BENCHMARK (lfo_page_tick)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (200);

} // namespace lfo_page_bench
} // namespace tlvn
