// Realtime factors of the DSP primitives at 48 kHz in 32-sample blocks, the audio loop's chunk:
// realtime_x is seconds of audio rendered per second of work.

#include "dsp/comb_filter.h"
#include "dsp/crush.h"
#include "dsp/diffusers.h"
#include "dsp/fx_holder.h"
#include "dsp/octaved_sine_gen.h"
#include "dsp/oversampling.h"
#include "dsp/wave_osc.h"

#include "realtime_counter.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>

namespace tlvn
{
namespace dsp_bench
{

using bench::block;
using bench::count_realtime;
using bench::rate;

// Times signal-processing building blocks, one block per iteration. Four of the cases are mono and
// go through run_mono, which feeds a sine and lets the processor overwrite the block in place. The
// caller owns the sample counter and fill_tone advances it, so in run_mono the sine continues from
// block to block without a jump that would add clicks to the input. The holder, the oscillators
// and the sine generator need other inputs or outputs and have loops of their own.
void fill_tone (float* x, int n, int& t)
{
    for (int i = 0; i < n; ++i, ++t)
        x[i] = 0.3f * std::sin (0.0571f * (float) t);
}

/** Runs a mono processor on a tone, one block per iteration. */
template <typename Process>
void run_mono (benchmark::State& state, Process&& process)
{
    float x[block];
    int t = 0;
    for (auto _ : state)
    {
        fill_tone (x, block, t);
        process (x);
        benchmark::DoNotOptimize (x);
    }
    count_realtime (state);
}

// An effect with next to no cost of its own, so that the case using it measures the holder around
// it.
struct PassThrough : IFx
{
    void process (const StereoBuffer& in, StereoBuffer& out, int n) override
    {
        std::copy (in.left(), in.left() + n, out.left());
        std::copy (in.right(), in.right() + n, out.right());
    }
    void set_sample_rate (double) override {}
    void reset() override {}
};

void fx_holder_pass_through (benchmark::State& state)
{
    FxHolder holder (std::make_shared<PassThrough>());
    float mix = 0.0f;
    // The binding captures the local mix by reference, so each time it runs it hands the holder
    // the value the loop has just set, not the 0 from the start.
    holder.connections->add_binding ([&holder, &mix] { holder.params->mix = mix; });
    holder.params->detect_tail = true;
    holder.params->clean_wet = true;
    holder.set_sample_rate (rate);
    // Two seconds' worth of samples, 96000 at 48 kHz.
    holder.params->tail_samples = (int) (2.0 * rate);
    StereoBuffer io (block);
    int t = 0;
    for (auto _ : state)
    {
        mix = 0.5f;
        // The counter runs on through both calls: in the first round left gets samples 0 to 31 of
        // the tone and right gets 32 to 63, so the two sides differ.
        fill_tone (io.left(), block, t);
        fill_tone (io.right(), block, t);
        holder.process (io, block);
        benchmark::DoNotOptimize (io.left());
    }
    count_realtime (state);
}
BENCHMARK (fx_holder_pass_through);

void allpass_diffuser (benchmark::State& state)
{
    AllpassDiffuser diffuser (2763812, 50.0f);
    for (auto& stage : diffuser.stages)
        stage->set_sample_rate (rate);
    diffuser.set_mod (0.25f, 0.5f, -0.25f);
    run_mono (state, [&diffuser] (float* x) { diffuser.process (x, block); });
}
BENCHMARK (allpass_diffuser);

/** Arg 0: classic, 1: physical with both loop filters. */
void comb_filter (benchmark::State& state)
{
    CombFilter comb;
    comb.physical = state.range (0) == 1;
    // Only the physical variant gets filter settings; with Arg 0 both filters keep their defaults.
    if (comb.physical)
    {
        comb.filter1_freq = 4000.0f;
        comb.filter1.b0 = 0.3f;
        comb.filter1.b1 = 0.3f;
        comb.filter2_on = true;
        comb.filter2.b0 = 1.0f;
    }
    comb.set_sample_rate (rate);
    comb.set_freq (220.0f);
    comb.set_fb (0.6f, true);
    run_mono (state, [&comb] (float* x) { comb.process (x, block); });
}
BENCHMARK (comb_filter)->Arg (0)->Arg (1);

void crush_2x (benchmark::State& state)
{
    Crush crush;
    crush.set_sample_rate (rate);
    crush.wet_ramp.set_target (0.8f);
    crush.amplitude_amount = 0.6f;
    crush.phase_amount = 0.4f;
    run_mono (state, [&crush] (float* x) { crush.process (x, block); });
}
BENCHMARK (crush_2x);

/** Arg k: up and down through 2^k, with nothing done in between. */
void oversampler_up_down (benchmark::State& state)
{
    OverSampler os;
    os.set_factor ((int) state.range (0));
    os.set_base_rate (rate);
    run_mono (state, [&os] (float* x) {
        // The raised signal is only kept from being optimised away. AT_down is given no other
        // input than the base-rate block it fills, so it relies on what AT_up left in the
        // oversampler and has to come second.
        benchmark::DoNotOptimize (os.AT_up (x, block));
        os.AT_down (x, block);
    });
}
// The exponents 1 to 4 stand for 2, 4, 8 and 16 times the base rate.
BENCHMARK (oversampler_up_down)->DenseRange (1, 4);

/** Ten oscillators of one type, as one wave block runs them. Arg: the type 0..4. */
void ten_wave_oscs (benchmark::State& state)
{
    std::array<WaveOsc, 10> oscs;
    for (size_t i = 0; i < oscs.size(); ++i)
    {
        auto& osc = oscs[i];
        osc.set_sample_rate (rate);
        osc.type = (int) state.range (0);
        // Spreads the ten from 220 Hz to 220 * 1.027 = 225.94 Hz; with the note-on values 0.0 to
        // 0.9 below, no two oscillators run alike.
        osc.frequency = 220.0f * (1.0f + 0.003f * (float) i);
        osc.shape = 0.4f;
        osc.gain = 0.1f;
        osc.on_note_on (0.1f * (float) i);
    }
    float left[block];
    float right[block];
    for (auto _ : state)
    {
        // Five oscillators then run on each side, even indices left and odd right, so both sides
        // start every block from silence.
        std::fill (left, left + block, 0.0f);
        std::fill (right, right + block, 0.0f);
        for (size_t i = 0; i < oscs.size(); ++i)
            oscs[i].process (i % 2 == 0 ? left : right, block);
        benchmark::DoNotOptimize (left);
        benchmark::DoNotOptimize (right);
    }
    count_realtime (state);
}
BENCHMARK (ten_wave_oscs)->DenseRange (0, 4);

void octaved_sine_gen (benchmark::State& state)
{
    OctavedSineGen gen;
    gen.sample_rate = rate;
    // 55 Hz as cycles per sample, about 0.00115 at 48 kHz.
    gen.ref_inc = 55.0 / rate;
    gen.position.steps_to_target = 960;
    gen.position.set_target (2.5f);
    gen.update();
    float x[block];
    int blocks = 0;
    for (auto _ : state)
    {
        // The target holds for 100 blocks, then steps through 2.0, 2.5, 3.0 and 3.5 and starts
        // again: block 250 gives 250 / 100 % 4 = 2 and so 3.0.
        gen.position.set_target (2.0f + 0.5f * (float) ((blocks++ / 100) % 4));
        gen.update();
        for (int i = 0; i < block; ++i)
            x[i] = gen.get_next();
        benchmark::DoNotOptimize (x);
    }
    count_realtime (state);
}
BENCHMARK (octaved_sine_gen);

} // namespace
} // namespace tlvn
