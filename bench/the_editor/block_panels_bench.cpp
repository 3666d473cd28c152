// The block panels' own timers with every module strip of the product editor full, while 24
// voices play (software rendering): one 50 ms tick of every panel (its type's tick, the arp's
// and the delay's texts, the chord's greying, the note-random lamp, and the clip light) plus the
// curve displays of a mapper chain and the looper grids, as the editor's timers run them one
// after the other. The strips take the types with panel code of their own first. Between ticks
// the chord's first interval, the arp's restart length, the curve's bend and the delay's rate
// and ping-pong move, so the greying and text paths do their work. Counters: panels (how many ticked), mean_ms and worst_ms of one round
// of ticks; the aim is under 1 ms. Needs a display: run it under xvfb-run; it skips itself without
// one.

#include "../presets/preset_files.h"
#include "../ui_kit/held_voices.h"
#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/voice_block.h"
#include "params/float_value.h"
#include "params/plugin_param.h"
#include "the_editor/sound_pages/block_panel_hooks.h"
#include "the_editor/sound_pages/block_strip_uix.h"
#include "the_editor/sound_pages/block_strip_widget.h"
#include "the_editor/sound_pages/block_widget.h"
#include "the_editor/sound_pages/block_widget_factory.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"
#include "widgets/meters/looper_matrix.h"
#include "widgets/modulation_editors/curve_map_widget.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace tlvn
{
namespace block_panels_bench
{

/** The widgets that tick on timers of their own. */
struct Displays
{
    std::vector<CurveMapWidget*> curves;
    std::vector<LooperMatrix*> grids;
};

void collect (juce::Component& in, std::vector<BlockWidget*>& panels, Displays& displays)
{
    for (auto* child : in.getChildren())
    {
        if (auto* panel = dynamic_cast<BlockWidget*> (child))
            panels.push_back (panel);
        if (auto* curve = dynamic_cast<CurveMapWidget*> (child))
            displays.curves.push_back (curve);
        if (auto* grid = dynamic_cast<LooperMatrix*> (child))
            displays.grids.push_back (grid);
        collect (*child, panels, displays);
    }
}

/** Adds free blocks to the strip, as picks in its plus menu, until it holds no more: first one
    of each type with panel code of its own, then the others. */
void fill (BlockStripUix& page)
{
    auto* widget = page.find_strip_widget();
    juce::StringArray taken;
    for (const bool own_code : { true, false })
        for (const auto& block : page.strip_state->_reference_chain->_pool)
        {
            if (widget != nullptr && widget->_strip.num_items() >= widget->_strip.get_max_items())
                return;
            const auto hooks = BlockPanelHooks::find (block->_tid);
            const bool has_code = hooks.init_ui || hooks.init_uix;
            if (block->_in_use.load() || has_code != own_code || (own_code && taken.contains (block->_tid)))
                continue;
            taken.add (block->_tid);
            page.add_block (BlockBase (*block), block);
        }
}

void set_ranged (PluginParam& param, float ranged)
{
    param.value->set_value_01_wo_um (param.value->convert_to_01 (ranged));
}

void block_panels_tick (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("no display: run under xvfb-run");
        return;
    }
    bench::own_data_home();
    setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);
    auto processor = std::make_unique<TheProcessor>();
    processor->_settings.setValue ("DISABLE_OPEN_GL", true);

    bench::HeldVoices voices (*processor);
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    auto* ui = dynamic_cast<TheUi*> (editor.get());
    if (ui == nullptr)
    {
        state.SkipWithError ("no product editor");
        return;
    }
    editor->setSize (1280, 800);
    editor->addToDesktop (0);
    editor->setVisible (true);
    if (! bench::pump_until ([&] { return editor->isShowing() && voices.blocks > 16 + 24 + 8; }, 10000))
    {
        state.SkipWithError ("the editor did not show");
        return;
    }

    for (const auto& piece : ui->_uixset->_uixes)
        if (auto* page = dynamic_cast<BlockStripUix*> (piece.get()))
            fill (*page);

    // The first expression source's mapper chain, every type once, as a modulation page shows it.
    auto& model = *processor->_model;
    auto chain = model._exp_chains[0];
    auto& strip = *model._exp_strips[0];
    juce::Component mapper_row;
    std::vector<std::unique_ptr<BlockWidget>> mapper_panels;
    for (const auto* type : { "ModSysAmt", "ModSysCurve", "ModSysSoft", "ModSysJit", "RndTrig", "ModVis" })
    {
        const auto blocks = chain->get_fx_of_type (type);
        if (blocks.empty() || ! strip.user_action_append_block (*blocks.front()).isValid())
            continue;
        if (auto panel = BlockWidgetFactory (chain).create_new_component (ui, blocks.front()->to_value_tree()))
        {
            panel->setBounds (120 * (int) mapper_panels.size(), 0, 120, 240);
            mapper_row.addAndMakeVisible (*panel);
            mapper_panels.push_back (std::move (panel));
        }
    }
    mapper_row.setBounds (0, 0, 120 * (int) mapper_panels.size(), 240);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    std::vector<BlockWidget*> panels;
    Displays displays;
    // The strip widgets may stand outside the window's tree while their tab is not shown.
    for (const auto& piece : ui->_uixset->_uixes)
        if (auto* page = dynamic_cast<BlockStripUix*> (piece.get()))
            if (auto* widget = page->find_strip_widget())
                collect (*widget, panels, displays);
    collect (mapper_row, panels, displays);
    if (panels.empty())
    {
        state.SkipWithError ("no panels");
        return;
    }

    // What moves between ticks.
    std::vector<std::pair<PluginParam*, std::pair<float, float>>> moving;
    for (auto* panel : panels)
    {
        const auto& tid = panel->_block->_tid;
        if (tid == "MidiChords")
            moving.push_back ({ panel->_block->_params[0].get(), { 0.0f, 7.0f } });
        else if (tid == "MidiArp")
            moving.push_back ({ panel->_block->_params[5].get(), { 3.0f, 8.0f } });
        else if (tid == "ModSysCurve")
            moving.push_back ({ panel->_block->_params[0].get(), { -0.5f, 0.5f } });
        else if (tid == "DelayFx")
        {
            moving.push_back ({ panel->_block->_params[0].get(), { 1.0f, 8.0f } });
            moving.push_back ({ panel->_block->_params[6].get(), { 0.0f, 1.0f } });
        }
    }

    double total = 0.0, worst = 0.0;
    int rounds = 0;
    for (auto _ : state)
    {
        for (const auto& [param, values] : moving)
            set_ranged (*param, rounds % 2 == 0 ? values.first : values.second);
        // The value changes' own messages run before the ticks, as they would between two ticks.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        const auto start = bench::Clock::now();
        for (auto* panel : panels)
            panel->timerCallback();
        for (auto* curve : displays.curves)
            curve->timerCallback();
        for (auto* grid : displays.grids)
            grid->timerCallback();
        const double ms = bench::ms_since (start);

        state.SetIterationTime (ms / 1000.0);
        total += ms;
        worst = std::max (worst, ms);
        ++rounds;
    }
    state.counters["panels"] = (double) panels.size();
    state.counters["grids"] = (double) displays.grids.size();
    state.counters["mean_ms"] = rounds > 0 ? total / rounds : 0.0;
    state.counters["worst_ms"] = worst;
    state.SetLabel ("full strips, software, 24 voices");

    mapper_panels.clear();
    editor.reset();
}

BENCHMARK (block_panels_tick)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (200);

} // namespace block_panels_bench
} // namespace tlvn
