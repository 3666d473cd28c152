// What a load costs for a source with many dynamic parameters: each one becomes a live
// parameter in the registry and hands its modulation state to the release pool. The time per
// parameter must stay flat from 1000 to 16000.

#include "state/ids.h"
#include "support/state_fixture.h"

#include <benchmark/benchmark.h>

namespace dyn_param_load_bench
{

juce::ValueTree state_with_dyn_params (int num_params)
{
    juce::ValueTree source (tlvn::ID::CFO_TYPE_ID);
    source.setProperty (tlvn::ID::OBJECT_ID, "CFO_1", nullptr);
    source.setProperty (tlvn::ID::MOD_SRC_INDEX, 1, nullptr);

    for (int i = 0; i < num_params; ++i)
    {
        juce::ValueTree dyn (tlvn::ID::DYN_PARAM);
        dyn.setProperty (tlvn::ID::OBJECT_ID, "dyn" + juce::String (i), nullptr);
        dyn.setProperty (tlvn::ID::PARAM_TYPE_ID, "cfo_rate", nullptr);
        dyn.setProperty (tlvn::ID::VALUE, 0.25, nullptr);
        source.appendChild (dyn, nullptr);
    }

    juce::ValueTree strip (tlvn::ID::MOD_SRC_TREE);
    strip.appendChild (source, nullptr);
    juce::ValueTree parts (tlvn::ID::PARTS);
    parts.appendChild (strip, nullptr);
    juce::ValueTree root ("Kelb_Plugin");
    root.appendChild (parts, nullptr);
    return root;
}

void dyn_param_load (benchmark::State& state)
{
    const int num_params = int (state.range (0));
    tlvn::test::StateFixture fixture;
    const auto incoming = state_with_dyn_params (num_params);

    for (auto _ : state)
    {
        fixture.state().set_plugin_state (incoming.createCopy(), "switch sound", {}, false);

        // What a running instance does between loads: the history and the pool let go.
        state.PauseTiming();
        fixture.model.undo_manager.clearUndoHistory();
        fixture.model.pool->timerCallback();
        state.ResumeTiming();
    }

    if (fixture.model.registry->get_newest_map()->count ("dyn0") == 0)
        state.SkipWithError ("the dynamic parameters were not registered");

    state.counters["per_param"] = benchmark::Counter (
        double (num_params), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

BENCHMARK (dyn_param_load)->Arg (1000)->Arg (4000)->Arg (16000)->Unit (benchmark::kMillisecond);

} // namespace
