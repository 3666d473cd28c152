// The envelope and the curve on the audio thread. Reported per voice: samples per second of
// next_sample as a realtime factor at 48 kHz (a numbered envelope steps 32 samples at the end of
// each sub-block), the cost of a block start with unchanged parameters, and map_value in ns.

#include "core/release_pool.h"
#include "modulation/analog_adsr.h"
#include "modulation/linear_curve.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace envelope_bench
{

void envelope_next_sample (benchmark::State& state)
{
    tlvn::AnalogADSR adsr;
    adsr.sample_rate = 48000.0;
    adsr.block_start (32, 2.0f, 2.0f, 0.5f, 1.0f, 0.3f, 0.0001f, 1.0f);
    adsr.note_started();
    double sum = 0.0;
    for (auto _ : state)
    {
        for (int i = 0; i < 32; ++i)
            sum += adsr.next_sample();
        if (adsr.stage.load() == tlvn::AnalogADSR::sustain)
            adsr.note_started();
    }
    benchmark::DoNotOptimize (sum);
    state.SetItemsProcessed (state.iterations() * 32);
    state.counters["realtime_x"] =
        benchmark::Counter (double (state.iterations()) * 32.0 / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK (envelope_next_sample);

void envelope_block_start_unchanged (benchmark::State& state)
{
    tlvn::AnalogADSR adsr;
    adsr.sample_rate = 48000.0;
    adsr.block_start (32, 2.0f, 2.0f, 0.5f, 1.0f, 0.3f, 0.0001f, 1.0f);
    for (auto _ : state)
    {
        adsr.block_start (32, 2.0f, 2.0f, 0.5f, 1.0f, 0.3f, 0.0001f, 1.0f);
        benchmark::DoNotOptimize (adsr.attack_coef);
    }
}
BENCHMARK (envelope_block_start_unchanged);

void curve_map_value (benchmark::State& state)
{
    juce::SharedResourcePointer<tlvn::ReleasePool> pool;
    juce::ValueTree tree ("KEYTRACK");
    tree.setProperty ("LINEAR_CURVE",
                      juce::Array<juce::var> { "LINEAR_CURVE_ID", 3, 0.0, 0.0, 0.5, 1.0, 1.0, 0.0 }, nullptr);
    tlvn::LinearCurve curve (tree, nullptr, "LINEAR_CURVE");

    // The audio path: measured on a thread of its own, since the message thread reads the
    // newest data under the writer's lock instead.
    constexpr int calls = 100000;
    float sum = 0.0f;
    for (auto _ : state)
    {
        double seconds = 0.0;
        std::thread audio ([&] {
            const auto start = std::chrono::steady_clock::now();
            float x = 0.0f;
            for (int i = 0; i < calls; ++i)
            {
                sum += curve.map_value (x);
                x = x > 1.0f ? 0.0f : x + 0.001f;
            }
            seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        });
        audio.join();
        state.SetIterationTime (seconds);
    }
    benchmark::DoNotOptimize (sum);
    state.SetItemsProcessed (state.iterations() * calls);
    state.counters["ns_per_call"] = benchmark::Counter (double (state.iterations()) * calls,
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (curve_map_value)->UseManualTime();

} // namespace
