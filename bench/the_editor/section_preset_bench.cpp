// What the user feels of a section preset on a real instance with its editor open, on the message
// thread while 24 held notes render at real-time pace:
//  - section_preset_load: the time from the menu choice to the merged state in place (file read,
//    merge into a copy of the whole state, the state applied as one undo step), for the module
//    strips filled with every block they take and for the resynthesis oscillator with the patch's
//    decomposition set; the counters mean_ms and worst_ms per section, the aim under 50 ms;
//  - section_preset_capture: the time to take a section for saving.
// Needs a display: run it under xvfb-run; it skips itself without one.

#include "../presets/preset_files.h"
#include "../ui_kit/held_voices.h"
#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "core/the_vst.h"
#include "params/float_value.h"
#include "params/param_registry.h"
#include "params/plugin_param.h"
#include "state/tlvn_undo_manager.h"
#include "the_editor/sound_pages/freeze_uix.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace tlvn
{
namespace section_preset_bench
{

using bench::Clock;
using bench::ms_since;

const char* const sections[] = { "OSC1", "FX1", "FIL", "ARP", "ROZO1" };

/** An instance with its editor open and every strip holding all the blocks it takes. */
struct OpenEditor
{
    explicit OpenEditor (benchmark::State& state)
    {
        if (std::getenv ("DISPLAY") == nullptr)
        {
            state.SkipWithError ("no display: run under xvfb-run");
            return;
        }
        bench::own_data_home();
        setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);
        processor = std::make_unique<TheProcessor>();
        editor.reset (processor->createEditorIfNeeded());
        editor->addToDesktop (0);
        editor->setVisible (true);
        while (! editor->isShowing())
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

        auto& model = *processor->_model;
        for (auto* strip : { model._midi_strip.get(), model._osc1_strip.get(), model._fil_strip.get(), model._fx1_strip.get() })
        {
            model._undo_manager->start_new_transaction ("Fill strip");
            for (const auto& block : strip->_reference_chain->_pool)
                strip->user_action_append_block (*block);
            model._undo_manager->stop_transaction();
        }

        if (auto* ui = dynamic_cast<TheUi*> (editor.get()); ui != nullptr && ui->_uixset != nullptr)
            page = ui->_uixset->get_uix<FreezeUix>();
    }

    ~OpenEditor()
    {
        editor.reset();
        if (processor != nullptr)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    std::unique_ptr<TheProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    FreezeUix* page = nullptr;
};

void section_preset_load (benchmark::State& state)
{
    const juce::String section = sections[state.range (0)];
    OpenEditor open (state);
    if (open.page == nullptr)
        return;

    // Two presets the loads alternate between, so that every load changes the section: the
    // full strip with the parameters as they are, and the empty strip with every parameter of the
    // section moved.
    const auto dir = FreezeUix::get_section_dir (TheVST::section_preset_user_dir(), section);
    open.page->write_section (section, "FULL");
    auto& model = *open.processor->_model;
    model._undo_manager->start_new_transaction ("Change section");
    for (auto* strip : model.get_strips())
        if (strip->get_value_tree().getType().toString() == FreezeUix::get_strip_in_state (section))
            strip->user_action_remove_all();
    for (const auto& id : model._param_registry->get_all_host_param_ids())
        if (auto param = model._param_registry->get_param (id); param->description.section == section)
            open.page->set_param_01 (id, 1.0f - param->value->get_value_01());
    model._undo_manager->stop_transaction();
    open.page->write_section (section, "OTHER");
    const char* const names[] = { "FULL", "OTHER" };

    bench::HeldVoices voices (*open.processor);
    state.SetLabel (section.toStdString() + ", "
                    + juce::String (dir.getChildFile ("FULL").getSize() / 1024).toStdString() + " KiB");

    double total = 0.0, worst = 0.0;
    int count = 0;
    for (auto _ : state)
    {
        const auto start = Clock::now();
        open.page->load_section (dir, section, names[count % 2]);
        const auto ms = ms_since (start);
        total += ms;
        worst = std::max (worst, ms);
        ++count;
        state.SetIterationTime (ms / 1000.0);

        // The load's settling and the undo broadcasts run outside the measurement.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    state.counters["mean_ms"] = count > 0 ? total / count : 0.0;
    state.counters["worst_ms"] = worst;
}

void section_preset_capture (benchmark::State& state)
{
    const juce::String section = sections[state.range (0)];
    OpenEditor open (state);
    if (open.page == nullptr)
        return;
    state.SetLabel (section.toStdString());

    for (auto _ : state)
        benchmark::DoNotOptimize (open.page->get_crt_section_data (section));
}

BENCHMARK (section_preset_load)->DenseRange (0, 4)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (30);
BENCHMARK (section_preset_capture)->DenseRange (0, 4)->Unit (benchmark::kMicrosecond);

} // namespace section_preset_bench
} // namespace tlvn
