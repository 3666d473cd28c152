// The saw kernel alone: `pairs` unison pairs (one per voice side by side, as the synthesizer
// hands them over) through one call per 32-sample block, in each kernel build, each pair at its
// own pitch with its own table and buffers. ns_pair_sample is the cost of one pair's sample.

#include "dsp/wave_lanes.h"
#include "realtime_counter.h"

#include <cmath>
#include <vector>

namespace tlvn::bench
{
namespace wave_lanes_bench
{

void saw_pairs (benchmark::State& state)
{
    const wave_lanes::Kernels* builds[] { wave_lanes::baseline(), wave_lanes::avx() };
    const auto* kernels = builds[state.range (0)];
    if (kernels == nullptr)
    {
        state.SkipWithError ("this processor does not run the build");
        return;
    }
    const int count = (int) state.range (1);
    std::vector<std::vector<float>> tables ((size_t) count, std::vector<float> (wave_lanes::table_points));
    std::vector<float> phases ((size_t) count, 0.0f);
    std::vector<std::vector<float>> outs ((size_t) (2 * count), std::vector<float> (block));
    std::vector<wave_lanes::SawPair> pairs;
    for (int p = 0; p < count; ++p)
    {
        auto& table = tables[(size_t) p];
        for (int i = 0; i < wave_lanes::table_points; ++i)
            table[(size_t) i] = 2.0f * (float) (i % (wave_lanes::table_points - 1)) / (float) (wave_lanes::table_points - 1) - 1.0f;
        const float hz = 55.0f * std::exp2 ((float) p / 7.0f);
        pairs.push_back ({ table.data(), &phases[(size_t) p], hz / (float) rate, 0.5f, 0.4f, outs[(size_t) (2 * p)].data(),
                           outs[(size_t) (2 * p + 1)].data() });
    }
    for (auto _ : state)
    {
        kernels->run (pairs.data(), count, block);
        benchmark::DoNotOptimize (outs[0].data());
    }
    count_realtime (state);
    state.counters["ns_pair_sample"] = benchmark::Counter (1e-9 * (double) state.iterations() * block * count,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (kernels->name);
}
BENCHMARK (saw_pairs)->ArgNames ({ "build", "pairs" })->ArgsProduct ({ { 0, 1 }, { 4, 8, 16, 48 } });

} // namespace wave_lanes_bench
} // namespace tlvn::bench
