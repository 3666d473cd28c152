// The six analog-model lowpasses, one mono voice each: parameters set once per 32-sample block
// as the filter block does, a cutoff sweeping slowly under moderate resonance. items_per_second
// is samples per second per voice.

#include "dsp/analog_filters.h"
#include "realtime_counter.h"

#include <cmath>

namespace tlvn::bench
{
namespace analog_filter_bench
{

template <typename Model>
void analog_model (benchmark::State& state)
{
    Model model;
    model.set_sample_rate (rate);
    float buffer[block];
    juce::Random random (3);
    int counter = 0;
    for (auto _ : state)
    {
        for (auto& v : buffer)
            v = random.nextFloat() - 0.5f;
        const float cutoff = 200.0f * std::exp2 (4.0f * (float) (counter++ % 1500) / 1500.0f);
        model.set_params (cutoff, 0.6f);
        model.process (buffer, block);
        benchmark::DoNotOptimize (buffer);
    }
    count_realtime (state);
}

BENCHMARK (analog_model<Oberheim1Filter>);
BENCHMARK (analog_model<ValimakiLadder>);
BENCHMARK (analog_model<SteinerParker1Filter>);
BENCHMARK (analog_model<SteinerParkerFilter24>);
BENCHMARK (analog_model<DiodeFilter>);
BENCHMARK (analog_model<Korg1Filter>);

} // namespace
} // namespace tlvn::bench
