// The output stage at 48 kHz in 32-sample chunks: limiter off, on, and while its switches
// crossfade. ns per sample is the time per iteration divided by 32.

#include "../dsp/realtime_counter.h"
#include "support/test_plugin.h"
#include "the_plugin/the_out.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace tlvn
{
namespace the_out_bench
{

using bench::block;
using bench::count_realtime;
using bench::rate;

enum class Mode
{
    limiter_off,
    limiter_on,
    crossfading
};

void run_out (benchmark::State& state, Mode mode, float level)
{
    test::TestProcessor processor;
    TheOut out (processor.model());
    out.set_sample_rate (rate);

    auto& limiter = *processor.model()._param_registry->get_param ("limiter_on")->value;
    auto& minus_6db = *processor.model()._param_registry->get_param ("minus_6db")->value;
    limiter.set_value_01_wo_um (mode == Mode::limiter_on ? 1.0f : 0.0f);

    float l[block], r[block];
    int t = 0;
    int chunk = 0;
    for (auto _ : state)
    {
        // Both switches flip every 50 ms, so a crossfade is always under way.
        if (mode == Mode::crossfading && chunk++ % 75 == 0)
        {
            limiter.set_value_01_wo_um (limiter.get_value_01() > 0.5f ? 0.0f : 1.0f);
            minus_6db.set_value_01_wo_um (minus_6db.get_value_01() > 0.5f ? 0.0f : 1.0f);
        }
        for (int i = 0; i < block; ++i, ++t)
            l[i] = r[i] = level * std::sin (0.0571f * float (t));
        out.AT_process (l, r, block);
        benchmark::DoNotOptimize (l);
    }
    count_realtime (state);
}

// Peaks of 1.1 soft-clip in every chunk; peaks of 0.5, as most playing gives, in none.
BENCHMARK_CAPTURE (run_out, limiter_off, Mode::limiter_off, 1.1f);
BENCHMARK_CAPTURE (run_out, limiter_off_within_full_scale, Mode::limiter_off, 0.5f);
BENCHMARK_CAPTURE (run_out, limiter_on, Mode::limiter_on, 1.1f);
BENCHMARK_CAPTURE (run_out, crossfading, Mode::crossfading, 1.1f);

} // namespace
} // namespace tlvn
