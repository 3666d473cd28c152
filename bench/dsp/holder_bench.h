#pragma once

// An effect in an FxHolder as the effect chain runs it, fed noise in 32-sample blocks at 48 kHz.

#include "dsp/fx_holder.h"
#include "realtime_counter.h"

#include <juce_core/juce_core.h>

#include <memory>

namespace tlvn::bench
{

inline void fill_noise (juce::Random& random, float* x, int n)
{
    for (int i = 0; i < n; ++i)
        x[i] = random.nextFloat() - 0.5f;
}

/** `setup` runs before and after the rate is set (taps are set after it). */
template <typename Fx, typename Setup>
void run_in_holder (benchmark::State& state, Setup setup)
{
    auto fx = std::make_shared<Fx>();
    setup (*fx);
    FxHolder holder (fx);
    holder.params->mix = 0.5f;
    holder.set_sample_rate (rate);
    setup (*fx);
    StereoBuffer io (block);
    juce::Random random (3);
    for (auto _ : state)
    {
        fill_noise (random, io.left(), block);
        fill_noise (random, io.right(), block);
        holder.process (io, block);
        benchmark::DoNotOptimize (io.left());
    }
    count_realtime (state);
}

} // namespace tlvn::bench
