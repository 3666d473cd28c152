// The six analog-model lowpasses, one mono voice each: parameters set once per 32-sample block
// as the filter block does, a cutoff sweeping slowly under moderate resonance; and LADDER's
// group call over 48 channels in each kernel build. items_per_second is samples per second per
// voice (per channel for the group).

#include "dsp/analog_filters.h"
#include "realtime_counter.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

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

/** 48 LADDER channels (24 voices' worth) in one group call per block, in one kernel build:
    0 pairs and alone, 1 the baseline's lanes, 2 the widest this processor runs. items_per_second
    is samples per second per channel. */
void ladder_group (benchmark::State& state)
{
    constexpr int channels = 48;
    const ladder_lanes::Kernels* builds[] { nullptr, ladder_lanes::baseline(), ladder_lanes::best() };
    const auto* kernels = builds[state.range (0)];
    std::vector<std::unique_ptr<ValimakiLadder>> models;
    std::vector<ValimakiLadder*> group;
    std::vector<std::vector<float>> buffers ((size_t) channels, std::vector<float> ((size_t) block));
    std::vector<float*> samples;
    for (int c = 0; c < channels; ++c)
    {
        models.push_back (std::make_unique<ValimakiLadder>());
        models.back()->set_sample_rate (rate);
        group.push_back (models.back().get());
        samples.push_back (buffers[(size_t) c].data());
    }
    juce::Random random (3);
    int counter = 0;
    for (auto _ : state)
    {
        for (auto& buffer : buffers)
            for (auto& v : buffer)
                v = random.nextFloat() - 0.5f;
        const float cutoff = 200.0f * std::exp2 (4.0f * (float) (counter++ % 1500) / 1500.0f);
        for (auto* m : group)
            m->set_params (cutoff, 0.6f);
        ValimakiLadder::process_group_with (kernels, group.data(), samples.data(), channels, block);
        benchmark::DoNotOptimize (buffers[0].data());
    }
    count_realtime (state);
    state.SetLabel (kernels != nullptr ? kernels->name : "pairs");
}
BENCHMARK (ladder_group)->DenseRange (0, 2)->ArgName ("build");

/** SIMPLE channels (two per voice, as the synthesizer hands them over) in one group call per
    block, in one kernel build: 0 pairs and alone, 1 the baseline's lanes, 2 the widest this
    processor runs. ns_channel_sample is the cost of one channel's sample. */
void simple_group (benchmark::State& state)
{
    const simple_lanes::Kernels* builds[] { nullptr, simple_lanes::baseline(), simple_lanes::best() };
    const auto* kernels = builds[state.range (0)];
    const int channels = (int) state.range (1);
    std::vector<std::unique_ptr<Oberheim1Filter>> models;
    std::vector<Oberheim1Filter*> group;
    std::vector<std::vector<float>> buffers ((size_t) channels, std::vector<float> ((size_t) block));
    std::vector<float*> samples;
    for (int c = 0; c < channels; ++c)
    {
        models.push_back (std::make_unique<Oberheim1Filter>());
        models.back()->set_sample_rate (rate);
        models.back()->set_params (2400.0f * (1.0f + 0.01f * (float) c), 0.7f * 0.15f * 0.15f * 0.15f);
        group.push_back (models.back().get());
        samples.push_back (buffers[(size_t) c].data());
    }
    // Noise made beforehand, so the loop times the filters alone.
    constexpr int blocks = 64;
    std::vector<float> noise ((size_t) (blocks * block));
    juce::Random random (3);
    for (auto& v : noise)
        v = random.nextFloat() - 0.5f;
    int counter = 0;
    for (auto _ : state)
    {
        for (int c = 0; c < channels; ++c)
            std::copy_n (noise.data() + block * ((counter + 7 * c) % blocks), block, buffers[(size_t) c].data());
        ++counter;
        Oberheim1Filter::process_group_with (kernels, group.data(), samples.data(), channels, block);
        benchmark::DoNotOptimize (buffers[0].data());
    }
    count_realtime (state);
    state.counters["ns_channel_sample"] = benchmark::Counter (1e-9 * (double) state.iterations() * block * channels,
                                                              benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (kernels != nullptr ? kernels->name : "pairs");
}
BENCHMARK (simple_group)
    ->ArgNames ({ "build", "channels" })
    ->ArgsProduct ({ { 0, 1, 2 }, { 1, 2, 3, 8, 16, 24, 32, 48 } });

} // namespace
} // namespace tlvn::bench
