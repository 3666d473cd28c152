// What one voice's sound generator costs at 96 kHz (48 kHz oversampled twice) in 32-sample
// blocks, per engine (items_per_second = samples per second per voice); the polar converter
// alone; and the last-note recorder's time per 32-sample chunk.

#include "dsp/syntify5.h"
#include "resynth/playback_fixtures.h"
#include "resynth/sound_gen.h"
#include "support/model_fixture.h"
#include "the_plugin/last_note_grabber.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace tlvn
{
namespace
{

constexpr double oversampled_rate = 96000.0;
constexpr int block = 32;

/** range(0): 0 wavetable, 1 grains, 2 phase vocoder. */
void sound_gen_generate (benchmark::State& state)
{
    const int engine = (int)state.range (0);
    test::ModelFixture model;
    auto& mode = model.processor.parameter ("z08_rozo1_i2_mode");
    mode.setValueNotifyingHost (mode.convertTo0to1 (engine == 2 ? 1.0f : 0.0f));
    for (const char* id : { "osc1_p0", "osc1_p4", "osc1_p8", "osc1_p1" })
        model.processor.parameter (id).setValueNotifyingHost (0.3f);

    SoundGen gen ("osc1_", nullptr, model.registry.get());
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
BENCHMARK (sound_gen_generate)->Arg (0)->Arg (1)->Arg (2);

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
