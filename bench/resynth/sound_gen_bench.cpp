// What one voice's sound generator costs at 96 kHz (48 kHz oversampled twice) in 32-sample
// blocks, per engine (items_per_second = samples per second per voice); the polar converter
// alone; the table-read kernels of both engines per build (plain, SSE2); and the
// last-note recorder's time per 32-sample chunk.

#include "dsp/syntify5.h"
#include "resynth/playback_fixtures.h"
#include "resynth/player_kernels.h"
#include "resynth/sound_gen.h"
#include "support/model_fixture.h"
#include "the_plugin/last_note_grabber.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace tlvn
{
namespace sound_gen_bench
{

constexpr double oversampled_rate = 96000.0;
constexpr int block = 32;

/** range: 0 plain, 1 SSE2. */
const PlayerKernels& kernels_for (int build)
{
    return build == 0 ? PlayerKernels::plain() : PlayerKernels::sse2();
}

/** range(0): 0 wavetable, 1 grains, 2 phase vocoder; range(1): the kernel build. */
void sound_gen_generate (benchmark::State& state)
{
    const int engine = (int)state.range (0);
    const auto* kernels = &kernels_for ((int)state.range (1));
    test::ModelFixture model;
    auto& mode = model.processor.parameter ("z08_rozo1_i2_mode");
    mode.setValueNotifyingHost (mode.convertTo0to1 (engine == 2 ? 1.0f : 0.0f));
    for (const char* id : { "osc1_p0", "osc1_p4", "osc1_p8", "osc1_p1" })
        model.processor.parameter (id).setValueNotifyingHost (0.3f);

    SoundGen gen ("osc1_", nullptr, model.registry.get());
    gen.kernels = gen.grain_player->kernels = kernels;
    gen.set_sample_rate (oversampled_rate);
    const Wt4Sample sample (test::synthetic_set (engine != 0));
    gen.AT_start_note (&sample, 330.0f);
    StereoBuffer buffer (block);
    for (auto _ : state)
    {
        gen.generate (buffer, block, 330.0f);
        benchmark::DoNotOptimize (buffer.left()[0]);
    }
    state.SetItemsProcessed (state.iterations() * block);
    state.counters["voices_realtime"] =
        benchmark::Counter (double (state.iterations()) * block / oversampled_rate, benchmark::Counter::kIsRate);
}
BENCHMARK (sound_gen_generate)->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->Args ({ 2, 1 });

/** The wavetable engine's read of two detail sets, 32 samples a call; range(0): the build. */
void wavetable_kernel (benchmark::State& state)
{
    const auto& kernels = kernels_for ((int)state.range (0));
    constexpr int length = 2048;
    std::mt19937 random (7);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::vector<float> a (4 * (length + 1)), b (4 * (length + 1)), gains_a (4 * block), gains_b (4 * block);
    for (auto* v : { &a, &b, &gains_a, &gains_b })
        for (auto& x : *v)
            x = value (random);
    std::array<float, block> out {};
    double phase = 0.0;
    for (auto _ : state)
    {
        kernels.wavetable (a.data(), b.data(), length, &phase, 1.37, gains_a.data(), gains_b.data(), out.data(), block);
        benchmark::DoNotOptimize (out[0]);
    }
    state.SetItemsProcessed (state.iterations() * block);
}
BENCHMARK (wavetable_kernel)->Arg (0)->Arg (1);

/** The grain player's reads: two overlapping grains per sample, 32 samples a call; range(0):
    the build. */
void grain_kernel (benchmark::State& state)
{
    const auto& kernels = kernels_for ((int)state.range (0));
    constexpr int length = 9600;
    std::mt19937 random (7);
    std::uniform_real_distribution<float> value (-1.0f, 1.0f);
    std::array<std::vector<float>, 8> tables;
    std::array<const float*, 8> pointers {};
    for (size_t k = 0; k < tables.size(); ++k)
    {
        tables[k].resize (length + 1);
        for (auto& x : tables[k])
            x = value (random);
        pointers[k] = tables[k].data();
    }
    std::vector<float> gains (4 * block);
    for (auto& x : gains)
        x = value (random);
    std::vector<GrainTap> taps;
    for (int i = 0; i < block; ++i)
        for (const int start : { 1000, 4000 })
            taps.push_back ({ 0.5f, 0.3f, start + (int)(1.37 * i), i });
    const float set_weights[2] = { 0.7f, 0.3f };
    std::array<float, block> out {};
    for (auto _ : state)
    {
        kernels.grain_taps (pointers.data(), set_weights, gains.data(), 4, taps.data(), (int)taps.size(), out.data());
        benchmark::DoNotOptimize (out[0]);
    }
    state.SetItemsProcessed (state.iterations() * block);
}
BENCHMARK (grain_kernel)->Arg (0)->Arg (1);

void syntify5_polar (benchmark::State& state)
{
    Syntify5 polar;
    polar.set_sample_rate (oversampled_rate);
    polar.set_saw_01 (0.4f);
    polar.sync_amount.set_target (3.0f);
    float x = 0.0f, phase = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < block; ++i)
        {
            phase += 0.01f;
            phase -= std::floor (phase);
            x += polar.get_polar_from_sample (std::sin (6.2831853f * phase), 0.0f).first;
        }
        benchmark::DoNotOptimize (x);
    }
    state.SetItemsProcessed (state.iterations() * block);
}
BENCHMARK (syntify5_polar);

void last_note_grabber_chunk (benchmark::State& state)
{
    LastNoteGrabber grabber;
    grabber.set_sample_rate (48000.0);
    float left[block] {}, right[block] {};
    int chunks = 0;
    for (auto _ : state)
    {
        if (++chunks == 40000) // restart before the 30 s fill up, as a new phrase does
        {
            grabber.AT_note_off();
            chunks = 0;
        }
        if (chunks == 1)
            grabber.AT_note_on (0);
        grabber.AT_record (left, right, block);
    }
}
BENCHMARK (last_note_grabber_chunk);

} // namespace
} // namespace tlvn
