// What the audio thread pays to read a parameter: the normalised value when it is unchanged
// (one comparison against the cached pair) and when it changed (one skewed conversion), and the
// conversion of a modulated normalised value back to the range.

#include "params/float_value.h"
#include "skewed_description.h"
#include "state/ids.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace float_value_bench
{

using tlvn::bench::skewed_description;

// A value whose ranged value the loop flips, so every read misses the cache; the flip itself is
// one atomic store, where a host parameter would pay for the framework's setValue as well.
class FlippingValue : public tlvn::FloatValue
{
public:
    float get_ranged_value() const override { return ranged.load (std::memory_order_relaxed); }
    float get_default_value_01() const override { return 0.5f; }
    void set_value_01_wo_um (float) override {}
    void begin_gesture() override {}
    void end_gesture() override {}
    void set_value_01_as_part_of_gesture (float) override {}
    const juce::NormalisableRange<float>& _get_range() const override { return range; }

    std::atomic<float> ranged { 0.2f };
    juce::NormalisableRange<float> range = skewed_description().get_range();
};

void float_value_get_value_01_cached_host (benchmark::State& state)
{
    auto parameter = skewed_description()._create_ranged_audio_parameter (nullptr);
    tlvn::HostParameter value (*parameter, skewed_description(), "Change Param Time");

    for (auto _ : state)
        benchmark::DoNotOptimize (value.get_value_01());
}

void float_value_get_value_01_cached_tree (benchmark::State& state)
{
    juce::ValueTree node (tlvn::ID::DYN_PARAM);
    tlvn::ValueTreeParameter value (node, skewed_description(), nullptr, "Change Param TIME");

    for (auto _ : state)
        benchmark::DoNotOptimize (value.get_value_01());
}

void float_value_get_value_01_uncached (benchmark::State& state)
{
    FlippingValue value;
    float next = 0.3f;

    for (auto _ : state)
    {
        value.ranged.store (next, std::memory_order_relaxed);
        next = next == 0.3f ? 7.0f : 0.3f;
        benchmark::DoNotOptimize (value.get_value_01());
    }
}

void float_value_convert_from_01 (benchmark::State& state)
{
    FlippingValue value;
    float v = 0.0f;

    for (auto _ : state)
    {
        v = v < 1.0f ? v + 0.001f : 0.0f;
        benchmark::DoNotOptimize (value.convert_from_01 (v));
    }
}

void float_value_convert_from_01_snapped (benchmark::State& state)
{
    FlippingValue value;
    value.range = juce::NormalisableRange<float> (0.0f, 23.0f, 1.0f);
    float v = 0.0f;

    for (auto _ : state)
    {
        v = v < 1.0f ? v + 0.001f : 0.0f;
        benchmark::DoNotOptimize (value.convert_from_01 (v));
    }
}

BENCHMARK (float_value_get_value_01_cached_host);
BENCHMARK (float_value_get_value_01_cached_tree);
BENCHMARK (float_value_get_value_01_uncached);
BENCHMARK (float_value_convert_from_01);
BENCHMARK (float_value_convert_from_01_snapped);

} // namespace
