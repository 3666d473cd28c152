// The allpass resynthesiser of the grain effect: samples per second on a two-tone input with
// drive on (the dearer path). items_per_second is samples per second.

#include "dsp/syntify3.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace syntify3_bench
{

void syntify3_samples (benchmark::State& state)
{
    tlvn::Syntify3 s;
    s._phase_step = 0.01f;
    s._carrier_step = 0.03f;
    s._drive.set_value (0.4f);
    s._drive_gain.set_value (0.8f);
    s._warp_slope_low.set_value (0.7f);
    s._warp_slope_high.set_value (1.3f);
    constexpr int n = 256;
    float x[n];
    for (int i = 0; i < n; ++i)
        x[i] = 0.5f * std::sin (0.05f * (float) i) + 0.2f * std::sin (0.31f * (float) i);
    float sum = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < n; ++i)
            sum += s.process_sample (x[i]);
        benchmark::DoNotOptimize (sum);
    }
    state.SetItemsProcessed (state.iterations() * n);
}

BENCHMARK (syntify3_samples);

} // namespace
