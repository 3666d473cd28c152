// What the effect chain costs right after the host prepares the instance, against what it costs
// once settled: a whole instance with a user's three effects (chorus, delay, shimmer) changes its
// rate from the one it played at and renders host blocks of 512 samples; the first 3 s after the
// preparation and seconds 6 to 9 are timed apart. Without notes the chain hears only silence;
// with notes a held chord goes through it, and the instance without effects gives the voices'
// own share. Counters: first_3s_load and steady_load (seconds of work per second of audio), their
// ratio and the longest host block of each span. Beside it, each effect type of the chain alone,
// changing to 96 kHz without notes. Single runs on a shared machine: compare the ratios, not the
// loads, and take a run or two more where a ratio stands apart.

#include "blocks/block_chain.h"
#include "blocks/block_strip_state.h"
#include "support/instance_fixture.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace tlvn
{
namespace fx_rate_change_bench
{

constexpr int host_block = 512;
constexpr int first_seconds = 3;
constexpr int steady_from_s = 6;
constexpr int steady_to_s = 9;

struct Loads
{
    double first = 0.0;              // seconds of work per second of audio, the first 3 s
    double steady = 0.0;             // the same from second 6 to 9
    double worst_block_first = 0.0;  // the longest host block of the first 3 s, in seconds
    double worst_block_steady = 0.0; // the same from second 6 to 9
};

/** A fresh instance playing at `from_rate` with the effects inserted, then prepared at `rate`,
    rendered for 9 s with every block timed. */
Loads render_after_rate_change (benchmark::State& state, double from_rate, double rate, const juce::StringArray& iids,
                                bool notes)
{
    test::Instance instance;
    auto& processor = *instance.processor;
    auto& model = instance.model();
    model.get_param_registry()->get_param ("fx1_on")->value->set_value_01_wo_um (1.0f);
    for (const auto& iid : iids)
    {
        const auto block = model._fx1_strip->_reference_chain->find_pooled_block (iid);
        if (block == nullptr || ! model._fx1_strip->user_action_append_block (*block).isValid())
            state.SkipWithError (("the effect chain does not take " + iid).toRawUTF8());
    }

    juce::AudioBuffer<float> buffer (2, host_block);
    juce::MidiBuffer midi;
    midi.ensureSize (256);
    const auto play = [&] (double r, double seconds, bool timed, double* worst = nullptr) {
        double work = 0.0;
        for (int b = 0; b < (int) (seconds * r / host_block); ++b)
        {
            midi.clear();
            buffer.clear();
            const auto t0 = std::chrono::steady_clock::now();
            processor.processBlock (buffer, midi);
            if (! timed)
                continue;
            const double took = std::chrono::duration<double> (std::chrono::steady_clock::now() - t0).count();
            work += took;
            if (worst != nullptr)
                *worst = std::max (*worst, took);
        }
        return work / seconds;
    };

    processor.setRateAndBufferSizeDetails (from_rate, host_block);
    processor.prepareToPlay (from_rate, host_block);
    play (from_rate, 1.0, false);
    processor.releaseResources();

    processor.setRateAndBufferSizeDetails (rate, host_block);
    processor.prepareToPlay (rate, host_block);
    if (notes)
    {
        // A chord held from the first block after the preparation to the end.
        juce::MidiBuffer chord;
        for (int n = 0; n < 3; ++n)
            chord.addEvent (juce::MidiMessage::noteOn (1, 48 + 4 * n, (juce::uint8) 100), 0);
        buffer.clear();
        processor.processBlock (buffer, chord);
    }
    Loads loads;
    loads.first = play (rate, first_seconds, true, &loads.worst_block_first);
    play (rate, steady_from_s - first_seconds, false);
    loads.steady = play (rate, steady_to_s - steady_from_s, true, &loads.worst_block_steady);
    processor.releaseResources();
    return loads;
}

void report (benchmark::State& state, const Loads& loads)
{
    state.counters["first_3s_load"] = loads.first;
    state.counters["steady_load"] = loads.steady;
    state.counters["first_over_steady"] = loads.steady > 0.0 ? loads.first / loads.steady : 0.0;
    state.counters["worst_block_first_ms"] = 1000.0 * loads.worst_block_first;
    state.counters["worst_block_steady_ms"] = 1000.0 * loads.worst_block_steady;
}

/** Arguments: the rate the host changes to, and whether a chord plays. */
void three_effects_after_rate_change (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const double from_rate = rate == 44100.0 ? 48000.0 : 44100.0;
    Loads loads;
    for (auto _ : state)
        loads = render_after_rate_change (state, from_rate, rate, { "ChorusFx_1", "DelayFx_1", "ShimmerFx_1" },
                                          state.range (1) != 0);
    report (state, loads);
}
BENCHMARK (three_effects_after_rate_change)
    ->ArgNames ({ "rate", "notes" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 0, 1 } })
    ->Iterations (1)
    ->Unit (benchmark::kSecond);

/** The same instance without effects: what the voices themselves add to the first seconds of
    a chord, the reference for the ratio with notes. */
void no_effects_after_rate_change (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    Loads loads;
    for (auto _ : state)
        loads = render_after_rate_change (state, rate == 44100.0 ? 48000.0 : 44100.0, rate, {}, state.range (1) != 0);
    report (state, loads);
}
BENCHMARK (no_effects_after_rate_change)
    ->ArgNames ({ "rate", "notes" })
    ->ArgsProduct ({ { 44100, 48000, 96000 }, { 1 } })
    ->Iterations (1)
    ->Unit (benchmark::kSecond);

/** Each effect type the effect chain offers alone, changing from 48 to 96 kHz without notes;
    the argument is its place in the chain's add menu. */
void one_effect_after_change_to_96k (benchmark::State& state)
{
    juce::StringArray iids;
    {
        test::Instance probe;
        juce::StringArray types;
        for (const auto& block : probe.model()._fx1_strip->_reference_chain->_pool)
            if (! types.contains (block->_tid))
            {
                types.add (block->_tid);
                iids.add (block->_iid);
            }
    }
    if (state.range (0) >= iids.size())
    {
        state.SkipWithError ("the chain offers fewer effect types");
        return;
    }
    const auto iid = iids[(int) state.range (0)];
    state.SetLabel (iid.toStdString());
    Loads loads;
    for (auto _ : state)
        loads = render_after_rate_change (state, 48000.0, 96000.0, { iid }, false);
    report (state, loads);
}
BENCHMARK (one_effect_after_change_to_96k)->DenseRange (0, 13)->Iterations (1)->Unit (benchmark::kSecond);

} // namespace fx_rate_change_bench
} // namespace tlvn
