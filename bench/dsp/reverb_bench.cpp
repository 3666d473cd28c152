// The three reverbs, each in an FxHolder as the effect chain runs them, and the algorithmic
// reverb's resident memory.

#include "dsp/clouds_reverb.h"
#include "dsp/shimmer.h"
#include "dsp/simple_reverb.h"
#include "holder_bench.h"

#include <juce_core/juce_core.h>

#include <fstream>
#include <memory>

namespace tlvn::bench
{
namespace reverb_bench
{

void clouds_reverb (benchmark::State& state)
{
    // The argument is matched by value, not scaled: 1 gives 0.0, 6 gives 0.5 and anything else,
    // here 12, gives 1.0, so another Arg needs its own case.
    const float lush = state.range (0) == 1 ? 0.0f : state.range (0) == 6 ? 0.5f : 1.0f;
    run_in_holder<CloudsReverb> (state, [lush] (CloudsReverb& r) { r.lush = lush; });
}
BENCHMARK (clouds_reverb)->Arg (1)->Arg (6)->Arg (12)->ArgName ("lines");

void shimmer (benchmark::State& state)
{
    run_in_holder<Shimmer2> (state, [] (Shimmer2& s) {
        s.shift = 12.0f;
        s.size = 0.7f;
    });
}
BENCHMARK (shimmer);

void simple_reverb (benchmark::State& state)
{
    run_in_holder<SimpleReverb> (state, [] (SimpleReverb& r) { r.gain = 0.7f; });
}
BENCHMARK (simple_reverb);

/** Resident pages of the process, in bytes. */
double resident_bytes()
{
    std::ifstream statm ("/proc/self/statm");
    // Both start at zero, so a failed open yields 0 bytes; otherwise 256 resident pages give
    // 1,048,576.
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return (double) resident * 4096.0;
}

void clouds_reverb_resident_memory (benchmark::State& state)
{
    double added = 0.0;
    for (auto _ : state)
    {
        const double before = resident_bytes();
        auto r = std::make_unique<CloudsReverb>();
        r->set_sample_rate (rate);
        // Read while the reverb is still alive and after set_sample_rate, so pages touched by
        // either step count.
        added = resident_bytes() - before;
        benchmark::DoNotOptimize (r.get());
    }
    state.counters["resident_MB"] = added / 1.0e6;
}
// One iteration only: memory freed by a first instance can stay resident and be reused, which
// would shrink a later difference.
BENCHMARK (clouds_reverb_resident_memory)->Iterations (1)->Unit (benchmark::kMillisecond);

} // namespace
} // namespace tlvn::bench
