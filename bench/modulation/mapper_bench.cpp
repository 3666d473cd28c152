// Modulation sources with their mapper chains, at 48 kHz in 32-sample sub-blocks, measured on a
// thread of their own as the audio thread runs them (the message thread reads through locks):
// - an LFO per voice: the voice's sub-block hooks and one get_value, in ns, and the share of
//   realtime 24 voices take;
// - an expression source's get_value, in ns;
// - map through a chain of six mapper blocks over all 25 slots, in calls per second;
// - the smoothing block's sub-block hook, per sample.

#include "modulation/mod_src_cfo.h"
#include "modulation/mod_src_exp.h"
#include "support/mapper_fixture.h"
#include "the_plugin/the_setup.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace mapper_bench
{

constexpr double sub_block_seconds = 32.0 / 48000.0;

/** Runs fn (iterations) on a thread of its own and returns the seconds it took. */
template <typename F>
double seconds_on_audio_thread (const F& fn)
{
    double seconds = 0.0;
    std::thread audio ([&] {
        const auto start = std::chrono::steady_clock::now();
        fn();
        seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    });
    audio.join();
    return seconds;
}

/** The time per item in ns, for `items` items per iteration. */
benchmark::Counter ns_per_item (const benchmark::State& state, double items)
{
    return benchmark::Counter (double (state.iterations()) * items * 1e-9,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

struct Instance : tlvn::test::MapperFixture
{
    Instance()
    {
        environment.setup = setup._setup;
        for (int v = 0; v < 24; ++v)
            synth.start (v, 40 + v, 2 + v % 14);
        for (auto& chain : environment.lfo_chains)
            for (const char* iid : { "ModSysSoft", "ModSysJit", "ModSysCurve", "ModSysAmt_1", "PhiOffsetAmt", "ModVis" })
                append (*chain, iid);
        for (auto& chain : environment.exp_chains)
            for (const char* iid : { "ModSysSoft", "ModSysJit", "RndTrig", "ModSysCurve", "ModSysAmt_1", "ModVis" })
                append (*chain, iid);
        set ("cfo1_POLY", 1.0f);
    }

    tlvn::TheSetup setup { std::make_shared<tlvn::Setup> (tlvn::TheSetup::name) };
};

void lfo_per_voice (benchmark::State& state)
{
    Instance instance;
    auto lfo = instance.make<tlvn::ModSrcCFO> ("CFO");
    lfo->set_sample_rate (48000.0);
    for (int v = 0; v < 24; ++v)
        lfo->on_note_started (&instance.synth.voice (v));

    constexpr int sub_blocks = 2000;
    float sum = 0.0f;
    for (auto _ : state)
        state.SetIterationTime (seconds_on_audio_thread ([&] {
            for (int b = 0; b < sub_blocks; ++b)
                for (int v = 0; v < 24; ++v)
                {
                    auto* voice = &instance.synth.voice (v);
                    lfo->on_render_subblock_start (voice, 32);
                    sum += lfo->get_value (voice);
                    lfo->on_render_subblock_end (voice, 32);
                }
        }));
    benchmark::DoNotOptimize (sum);
    state.counters["ns_per_voice_sub_block"] = ns_per_item (state, sub_blocks * 24.0);
    state.counters["realtime_x_24_voices"] =
        benchmark::Counter (double (state.iterations()) * sub_blocks * sub_block_seconds, benchmark::Counter::kIsRate);
}
BENCHMARK (lfo_per_voice)->UseManualTime()->Unit (benchmark::kMillisecond);

void expression_get_value (benchmark::State& state)
{
    Instance instance;
    auto exp = instance.make<tlvn::ModSrcExp> ("EXP");
    for (int v = 0; v < 24; ++v)
        exp->on_note_started (&instance.synth.voice (v));

    constexpr int rounds = 2000;
    float sum = 0.0f;
    for (auto _ : state)
        state.SetIterationTime (seconds_on_audio_thread ([&] {
            for (int r = 0; r < rounds; ++r)
                for (int v = 0; v < 24; ++v)
                    sum += exp->get_value (&instance.synth.voice (v));
        }));
    benchmark::DoNotOptimize (sum);
    state.counters["ns_per_get_value"] = ns_per_item (state, rounds * 24.0);
}
BENCHMARK (expression_get_value)->UseManualTime()->Unit (benchmark::kMillisecond);

void six_block_chain_map (benchmark::State& state)
{
    Instance instance;
    auto& chain = *instance.environment.exp_chains[0];
    constexpr int rounds = 2000;
    float sum = 0.0f;
    for (auto _ : state)
        state.SetIterationTime (seconds_on_audio_thread ([&] {
            for (int r = 0; r < rounds; ++r)
            {
                for (int v = 0; v < 24; ++v)
                    sum += chain.map (&instance.synth.voice (v), 0.4f);
                sum += chain.map (nullptr, 0.4f);
            }
        }));
    benchmark::DoNotOptimize (sum);
    state.counters["map_calls_per_s"] =
        benchmark::Counter (double (state.iterations()) * rounds * 25, benchmark::Counter::kIsRate);
}
BENCHMARK (six_block_chain_map)->UseManualTime()->Unit (benchmark::kMillisecond);

void soft_sub_block_hook (benchmark::State& state)
{
    Instance instance;
    auto soft = instance.block<tlvn::ModSysSoftBlock> (*instance.environment.exp_chains[0], "ModSysSoft");
    instance.set (soft->get_specific_param_id ("Rise"), 30.0f);
    auto* voice = &instance.synth.voice (0);
    soft->map (voice, 0.7f);
    constexpr int sub_blocks = 20000;
    for (auto _ : state)
        state.SetIterationTime (seconds_on_audio_thread ([&] {
            for (int b = 0; b < sub_blocks; ++b)
                soft->on_render_subblock_start (voice, 32);
        }));
    state.counters["ns_per_sample"] = ns_per_item (state, sub_blocks * 32.0);
}
BENCHMARK (soft_sub_block_hook)->UseManualTime()->Unit (benchmark::kMillisecond);

} // namespace
