// What one voice's playback costs: per-voice samples per second (items_per_second) and how many
// voices run in real time at 48 kHz in 32-sample blocks (realtime_x), for the wavetable read,
// the phase vocoder at two frame sizes, the grain player, and SOFT and GRAIN on notes above C6;
// and how long building the playback sample of a 20-second decomposition takes
// (Wt4SampleBuilder does it off the message thread).

#include "../dsp/realtime_counter.h"
#include "resynth/grain4_psola_player.h"
#include "resynth/wt4_sample.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

namespace tlvn
{
namespace playback_bench
{

using bench::block;
using bench::count_realtime;
using bench::rate;

constexpr double source_rate = 44100.0;
constexpr double source_pitch = 220.5; // a period of 200 samples

const std::array<float, 4> gains { 1.0f, 0.7f, 0.5f, 0.3f };

/** A decomposition of `seconds` of a harmonic tone: spectra of 1024 bins with 40 partials per
    layer, envelopes of 512 values and, with `grains`, the layers' audio and its pitch marks. */
std::shared_ptr<NMFSet> decomposition (double seconds, bool grains)
{
    const int length = (int)(seconds * source_rate);
    auto set = std::make_shared<NMFSet> (false);
    set->sample_rate = source_rate;
    set->pitch = source_pitch;
    set->duration = seconds;
    set->name = "bench";

    for (int k = 0; k < 4; ++k)
    {
        auto spectrum = std::make_shared<WtSpec> (1024);
        for (int p = 1; p <= 40; ++p)
            spectrum->add (p * 5 + k, { 0.0f, 1.0f / (float)p });
        set->spectra[(size_t)k] = spectrum;

        auto env = std::make_shared<WtEnv>();
        for (int t = 0; t < 512; ++t)
            env->values.add (0.5f + 0.5f * std::sin (0.05f * (float)(t + k)));
        set->envelopes[(size_t)k] = env;
    }

    if (grains)
    {
        set->grain_set = std::make_shared<Grain4Set>();
        for (int k = 0; k < 4; ++k)
        {
            FloatArray::Floats audio;
            audio.resize (length);
            for (int i = 0; i < length; ++i)
                audio.set (i, 0.5f * (float)std::sin (0.0314159 * (k + 1) * i));
            set->grain_set->layers.add (audio);
        }
        set->grain_set->sample_rate = source_rate;
        set->grain_set->pitch = source_pitch;
        set->grain_set->duration = seconds;
        for (int m = 100; m < length; m += 200)
            set->grain_set->pitch_marks.add (m);
    }

    return set;
}

const Wt4Sample& two_second_sample()
{
    static const Wt4Sample sample (decomposition (2.0, true));
    return sample;
}

void wavetable_read (benchmark::State& state)
{
    const auto& mips = two_second_sample().wavetables->mips;
    Wt4Player player;
    player.prepare (rate);
    player.spectral_position.seat (0.2f);

    // 330 Hz: a ratio of about 1.4, level 0 of 1024 harmonics.
    const double ratio = 330.0 * source_rate / (rate * source_pitch);
    float detail = 0.2f;
    float out[block];

    for (auto _ : state)
    {
        detail = detail > 0.9f ? 0.1f : detail + 0.001f;
        player.spectral_position.update_spec01 (detail);
        player.spectral_position.advance (block);
        const auto& lower = *mips.getUnchecked (player.spectral_position.lower_set);
        const auto& upper = *mips.getUnchecked (player.spectral_position.upper_set);
        player.AT_set_ratio (ratio, lower.levels.size());

        const float w = player.spectral_position.get_lower_weight();
        const Frame4 lower_gains { { gains[0] * w, gains[1] * w, gains[2] * w, gains[3] * w } };
        const float v = 1.0f - w;
        const Frame4 upper_gains { { gains[0] * v, gains[1] * v, gains[2] * v, gains[3] * v } };

        for (int i = 0; i < block; ++i)
            out[i] = player.AT_next_sample (lower, upper, lower_gains, upper_gains);
        benchmark::DoNotOptimize (out);
    }
    count_realtime (state);
}

/** The phase vocoder with all bins kept, at a ratio that gives frame-size index s. */
void phase_vocoder (benchmark::State& state)
{
    const auto& src = *two_second_sample().grain_source;
    const float ratio = state.range (0) == 0 ? 1.0f : 5.0f; // 5 halves three times: s = 3
    const float frequency = (float)(ratio * src.pitch * rate / src.sample_rate);

    Pv4Player player;
    player.prepare (rate);
    player.AT_start_note (src.pv_source, src.sample_rate, src.pitch, frequency, 0.0f, 0.3f, gains);
    if (player.stft->size_index != (int)state.range (0))
        state.SkipWithError ("unexpected frame size");

    float out[block];
    for (auto _ : state)
    {
        player.AT_set_frequency (frequency);
        for (int i = 0; i < block; ++i)
            out[i] = player.AT_next_sample (0.3f, 0.0f);
        benchmark::DoNotOptimize (out);
    }
    count_realtime (state);
}

/** Arg: the grain mode (3: halves from mark to mark, 2: fixed-width grains, which start every
    cycle and overlap by up to `most_fixed_overlap`). */
void grain_player (benchmark::State& state)
{
    const auto src = two_second_sample().grain_source;
    Grain4PsolaPlayer player;
    player.prepare (rate);
    player.AT_start_note (src, (int)state.range (0), 330.0f, 0.3f, 0.2f, 0.0f, gains);

    float out[block];
    float position = 0.3f;
    for (auto _ : state)
    {
        position = position > 0.9f ? 0.1f : position + 0.0005f;
        player.set_params (position, 0.2f, 0.0f);
        player.AT_render (out, block, 330.0f, gains);
        benchmark::DoNotOptimize (out);
    }
    count_realtime (state);
}

/** SOFT (the phase vocoder) and GRAIN (fixed-width grains) on notes above C6, where the phase
    vocoder's frames shrink and the grains start most often. Args: the mode, and the MIDI key
    (the note's frequency at the equal-tempered A of 440 Hz). */
void high_notes (benchmark::State& state)
{
    const auto src = two_second_sample().grain_source;
    const int mode = (int)state.range (0);
    const float frequency = 440.0f * std::exp2 (((float)state.range (1) - 69.0f) / 12.0f);
    Grain4PsolaPlayer player;
    player.prepare (rate);
    player.AT_start_note (src, mode, frequency, 0.3f, 0.2f, 0.0f, gains);

    float out[block];
    float position = 0.3f;
    for (auto _ : state)
    {
        position = position > 0.9f ? 0.1f : position + 0.0005f;
        player.set_params (position, 0.2f, 0.0f);
        player.AT_render (out, block, frequency, gains);
        benchmark::DoNotOptimize (out);
    }
    count_realtime (state);
}

void build_of_a_twenty_second_sample (benchmark::State& state)
{
    const auto set = decomposition (20.0, true);
    for (auto _ : state)
    {
        const Wt4Sample sample (set);
        benchmark::DoNotOptimize (sample.grain_source.get());
    }
}

BENCHMARK (wavetable_read);
BENCHMARK (phase_vocoder)->Arg (0)->Arg (3)->ArgName ("s");
BENCHMARK (grain_player)->Arg (Grain4PsolaPlayer::period_halves)->Arg (Grain4PsolaPlayer::fixed_width)->ArgName ("mode");
BENCHMARK (high_notes)
    ->ArgsProduct ({ { Grain4PsolaPlayer::phase_vocoder, Grain4PsolaPlayer::fixed_width }, { 86, 96, 103, 108 } })
    ->ArgNames ({ "mode", "key" });
BENCHMARK (build_of_a_twenty_second_sample)->Unit (benchmark::kMillisecond)->Iterations (2);

} // namespace
} // namespace tlvn
