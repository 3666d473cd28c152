// What one roll of the parameter dice costs the message thread on a real instance with its editor
// open: the walk over every host parameter of the registry, about a tenth of the listed sections'
// parameters written as gestures, all in one undo step. While the dice is held it rolls at most
// every 250 ms, so a roll must stay well under a 16 ms frame. Counter: us_per_roll.
// Needs a display: run it under xvfb-run; it skips itself without one.

#include "../presets/preset_files.h"
#include "params/param_registry.h"
#include "the_editor/sound_pages/freeze_uix.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace tlvn
{
namespace dice_bench
{

void dice_roll (benchmark::State& state)
{
    if (std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("no display: run under xvfb-run");
        return;
    }
    bench::own_data_home();
    setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);
    auto processor = std::make_unique<TheProcessor>();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    editor->addToDesktop (0);
    editor->setVisible (true);
    while (! editor->isShowing())
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);

    FreezeUix* page = nullptr;
    if (auto* ui = dynamic_cast<TheUi*> (editor.get()); ui != nullptr && ui->_uixset != nullptr)
        page = ui->_uixset->get_uix<FreezeUix>();
    if (page == nullptr)
    {
        state.SkipWithError ("no section page");
        return;
    }
    juce::Random random (97);
    page->_random = &random;

    int moved = 0;
    for (auto _ : state)
        moved += page->roll_dice();

    state.counters["us_per_roll"] =
        benchmark::Counter (double (state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["moved_per_roll"] = double (moved) / double (state.iterations());
    state.counters["host_params"] = (double) processor->_model->_param_registry->get_all_host_param_ids().size();

    editor.reset();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
}
BENCHMARK (dice_roll)->Unit (benchmark::kMicrosecond);

} // namespace dice_bench
} // namespace tlvn
