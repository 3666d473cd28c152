#pragma once

// The common measure of the DSP benchmarks: 48 kHz in 32-sample blocks, the audio loop's chunk,
// with realtime_x the seconds of audio rendered per second of work.

#include <benchmark/benchmark.h>

namespace tlvn::bench
{

constexpr double rate = 48000.0;
constexpr int block = 32;

/** Call after the loop of a benchmark that processed one block per iteration. */
inline void count_realtime (benchmark::State& state)
{
    state.SetItemsProcessed (state.iterations() * block);
    state.counters["realtime_x"] =
        benchmark::Counter (double (state.iterations()) * block / rate, benchmark::Counter::kIsRate);
}

} // namespace tlvn::bench
