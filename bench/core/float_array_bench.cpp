// Peak normalisation of analysis buffers: the project's FloatArray against the simplest loop.

#include "core/float_array.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace float_array_bench
{

// Times two ways of scaling a signal by its peak, with the same input and the same copy in each
// round so that the results compare directly. The input is a sine of amplitude 0.7 shifted down by
// 0.2, so its largest magnitude, near 0.9, lies on the negative side and a peak search must take
// absolute values. Both cases report samples per second.
tlvn::FloatArray::Floats make_signal (int n)
{
    tlvn::FloatArray::Floats values;
    values.resize (n);
    for (int i = 0; i < n; ++i)
        values.set (i, 0.7f * std::sin (0.01f * float (i)) - 0.2f);
    return values;
}

void normalize_float_array (benchmark::State& state)
{
    const auto source = make_signal (int (state.range (0)));
    auto values = source;

    for (auto _ : state)
    {
        values = source; // same input every round; the copy is part of both variants
        tlvn::FloatArray::normalize (values);
        benchmark::DoNotOptimize (values.getRawDataPointer());
    }
    state.SetItemsProcessed (state.iterations() * state.range (0));
}

void normalize_plain_loop (benchmark::State& state)
{
    const auto source = make_signal (int (state.range (0)));
    auto values = source;

    for (auto _ : state)
    {
        values = source;
        float peak = 0.0f;
        for (float v : values)
            peak = std::max (peak, std::abs (v));
        // An all-zero signal would otherwise divide 0 by 0 and fill the buffer with NaN.
        if (peak > 0.0f)
            for (auto& v : values)
                v /= peak;
        benchmark::DoNotOptimize (values.getRawDataPointer());
    }
    state.SetItemsProcessed (state.iterations() * state.range (0));
}

BENCHMARK (normalize_float_array)->Arg (4096)->Arg (1 << 20);
BENCHMARK (normalize_plain_loop)->Arg (4096)->Arg (1 << 20);

} // namespace
