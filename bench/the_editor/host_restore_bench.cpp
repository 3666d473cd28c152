// What a host's state restore costs the thread that makes it, as a host's project load, autosave
// round trip or A/B compare does: two host blobs restored in turn (the factory default patch, and
// the same with three effects and moved parameters), with the editor closed (editor:0) or shown
// (editor:1, software rendering), called on a host thread of its own beside the message thread
// (host_thread:1) or on the message thread itself (host_thread:0). The iteration's time is the
// restore call alone; what it leaves to the message thread runs before the next one, outside the
// measure. Counters: mean_ms and worst_ms of one call. The aim: with the editor shown, at most
// twice the cost with it closed. Needs a display for editor:1: run it under xvfb-run; it skips
// itself without one.

#include "../presets/preset_files.h"
#include "../ui_kit/held_voices.h"
#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "blocks/voice_block.h"
#include "the_editor/the_ui.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_processor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <thread>

namespace tlvn
{
namespace host_restore_bench
{

using bench::Clock;
using bench::ms_since;

/** The second blob's patch: up to three free effects on the first effect strip and a few
    parameters away from where the default patch has them. */
void change_patch (TheProcessor& processor)
{
    auto& strip = *processor._model->_fx1_strip;
    int added = 0;
    for (const auto& block : strip._reference_chain->_pool)
    {
        if (added == 3)
            break;
        if (! block->_in_use.load() && strip.user_action_append_block (*block).isValid())
            ++added;
    }

    int moved = 0;
    for (auto* parameter : processor.getParameters())
        if (moved < 24 && parameter->getNumSteps() > 2)
        {
            parameter->setValueNotifyingHost (0.25f + 0.02f * (float) (moved % 20));
            ++moved;
        }
}

/** Lets the message thread run what is waiting (queued updates, timers, repaints) for a while. */
void settle (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

void host_restore (benchmark::State& state)
{
    const bool with_editor = state.range (0) != 0;
    const bool on_host_thread = state.range (1) != 0;
    if (with_editor && std::getenv ("DISPLAY") == nullptr)
    {
        state.SkipWithError ("no display: run under xvfb-run");
        return;
    }
    bench::own_data_home();
    setenv ("TLVN_NO_CRASH_HANDLER", "1", 1);

    auto processor = std::make_unique<TheProcessor>();
    processor->_settings.setValue ("DISABLE_OPEN_GL", true);
    processor->setRateAndBufferSizeDetails (48000.0, 256);
    processor->prepareToPlay (48000.0, 256);

    juce::MemoryBlock blobs[2];
    processor->getStateInformation (blobs[0]);
    change_patch (*processor);
    settle (50);
    processor->getStateInformation (blobs[1]);
    if (blobs[0] == blobs[1])
    {
        state.SkipWithError ("the two patches are the same");
        return;
    }

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (with_editor)
    {
        editor.reset (processor->createEditorIfNeeded());
        editor->setSize (1280, 800);
        editor->addToDesktop (0);
        editor->setVisible (true);
        if (! bench::pump_until ([&] { return editor->isShowing(); }, 10000))
        {
            state.SkipWithError ("the editor did not show");
            return;
        }
        settle (200);
    }

    double total_ms = 0.0, worst_ms = 0.0;
    int calls = 0;
    for (auto _ : state)
    {
        const auto& blob = blobs[calls % 2];
        double ms = 0.0;
        if (on_host_thread)
        {
            std::atomic<bool> done { false };
            std::thread host (
                [&]
                {
                    const auto start = Clock::now();
                    processor->setStateInformation (blob.getData(), (int) blob.getSize());
                    ms = ms_since (start);
                    done = true;
                });
            bench::pump_until ([&] { return done.load(); }, 60000);
            host.join();
        }
        else
        {
            const auto start = Clock::now();
            processor->setStateInformation (blob.getData(), (int) blob.getSize());
            ms = ms_since (start);
        }

        state.SetIterationTime (ms / 1000.0);
        total_ms += ms;
        worst_ms = std::max (worst_ms, ms);
        ++calls;

        // What the restore left to the message thread (the editor's refresh among it) runs here.
        state.PauseTiming();
        settle (with_editor ? 60 : 10);
        state.ResumeTiming();
    }

    state.counters["mean_ms"] = calls > 0 ? total_ms / calls : 0.0;
    state.counters["worst_ms"] = worst_ms;

    editor.reset();
    processor->releaseResources();
}

BENCHMARK (host_restore)
    ->ArgsProduct ({ { 0, 1 }, { 1, 0 } })
    ->ArgNames ({ "editor", "host_thread" })
    ->UseManualTime()
    ->Unit (benchmark::kMillisecond)
    ->Iterations (40);

} // namespace host_restore_bench
} // namespace tlvn
