// What the user feels when a block joins a module strip of the product editor on a real instance
// while 24 voices play (software rendering): the time to build the block's panel (its layout read
// from the script, its dials, switches and on switch bound, its menu wired) and lay it out.
//  - block_panel_add/0: an effect's delay panel;
//  - block_panel_add/1: the largest generic panel, twelve dials and twelve switch places.
// The counters mean_ms and worst_ms; the aim is under 50 ms. Needs a display: run it under
// xvfb-run; it skips itself without one.

#include "../presets/preset_files.h"
#include "../ui_kit/held_voices.h"
#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "the_editor/sound_pages/block_widget.h"
#include "the_editor/sound_pages/block_widget_factory.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace tlvn
{
namespace block_panel_bench
{

struct PanelCase
{
    const char* chain;
    const char* iid;
};

const PanelCase panel_cases[] = {
    { "fx1", "DelayFx_1" },
    { "midi", "MidiScale_1" },
};

void block_panel_add (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("no display: run under xvfb-run");
        return;
    }
    bench::own_data_home();
    setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);
    auto processor = std::make_unique<TheProcessor>();
    processor->_settings.removeValue ("DISABLE_OPEN_GL");

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    auto* ui = dynamic_cast<TheUi*> (editor.get());
    editor->addToDesktop (0);
    editor->setVisible (true);
    bench::pump_until ([&] { return editor->isShowing(); }, 10000);

    const auto& c = panel_cases[state.range (0)];
    std::shared_ptr<BlockChain> chain;
    for (auto* strip : processor->_model->get_strips())
        if (strip->_strip_type.toString() == c.chain)
            chain = strip->_reference_chain;
    auto block = chain != nullptr ? chain->find_pooled_block (c.iid) : nullptr;
    if (block == nullptr)
    {
        state.SkipWithError ("no such block");
        return;
    }
    const auto child = block->to_value_tree();
    BlockWidgetFactory factory (chain);

    // The notes start after the new instance's panic; the panels are built while they sound.
    bench::HeldVoices voices (*processor);
    bench::pump_until ([&] { return voices.blocks > 16 + 24 + 8; }, 10000);

    double total = 0.0, worst = 0.0;
    int count = 0;
    for (auto _ : state)
    {
        const auto start = bench::Clock::now();
        auto panel = factory.create_new_component (ui, child);
        panel->setBounds (0, 0, 240, 320);
        panel->update_layout();
        const auto ms = bench::ms_since (start);

        total += ms;
        worst = std::max (worst, ms);
        ++count;
        state.SetIterationTime (ms / 1000.0);

        // Its destruction and the messages it left run outside the measurement.
        panel.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    state.counters["mean_ms"] = count > 0 ? total / count : 0.0;
    state.counters["worst_ms"] = worst;
    editor.reset();
}

BENCHMARK (block_panel_add)->Arg (0)->Arg (1)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (50);

} // namespace block_panel_bench
} // namespace tlvn
