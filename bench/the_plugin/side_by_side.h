#pragma once

// Sets an engine's cost beside the reference voices (reference_voice.h) in one run: rounds of
// engine blocks, of as many scalar reference voices as the engine has sounding and of the same
// voices eight to a register, in turn, each timed in the thread's CPU time. The medians give the
// costs per sounding note and sample; a loaded machine slows all three alike, so their ratios
// hold where the absolute figures do not.

#include "reference_voice.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace tlvn::bench
{

/** The calling thread's CPU time in ns. */
inline double thread_ns()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return 1e9 * (double) t.tv_sec + (double) t.tv_nsec;
}

inline double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

/** Medians in ns per note and sample. */
struct SideBySide
{
    double engine_ns = 0.0;
    double reference_ns = 0.0;
    double lanes_ns = 0.0;
    /** The same engine in another block size, timed in the same rounds; 0 when not measured. */
    double other_block_ns = 0.0;

    /** ns_note_sample, ref_ns_note_sample, x_reference, lanes_ns_note_sample, x_lanes; with
        another block size timed, other_ns_note_sample and x_other_block (this block size's cost
        per sample over the other's). */
    void report (benchmark::State& state) const
    {
        state.counters["ns_note_sample"] = engine_ns;
        state.counters["ref_ns_note_sample"] = reference_ns;
        state.counters["x_reference"] = reference_ns > 0.0 ? engine_ns / reference_ns : 0.0;
        state.counters["lanes_ns_note_sample"] = lanes_ns;
        state.counters["x_lanes"] = lanes_ns > 0.0 ? engine_ns / lanes_ns : 0.0;
        if (other_block_ns > 0.0)
        {
            state.counters["other_ns_note_sample"] = other_block_ns;
            state.counters["x_other_block"] = engine_ns / other_block_ns;
        }
    }
};

/** How many blocks of `block` samples one round renders: about a tenth of a second at 48 kHz,
    so a round of 1-sample blocks is as long as one of 32 or 512. */
inline int blocks_per_round (int block) { return std::max (4, 4800 / std::max (1, block)); }

/** `render_engine (blocks)` renders that many blocks of `block` samples with `sounding` notes
    held; the reference voices play the notes' frequencies `hz` (in turn when fewer), always in
    their own chunks of 32 samples, so the yardstick is the same whatever the engine's block.
    With no note held the yardstick is one reference voice. `render_other (blocks)`, when given, renders that many blocks of `other_block` samples with
    the same engine, in rounds between the others. */
template <typename RenderEngine, typename RenderOther>
SideBySide side_by_side (RenderEngine&& render_engine, int sounding, const std::vector<float>& hz, double rate, int block,
                         RenderOther&& render_other, int other_block)
{
    // Short rounds, many of them: a neighbour's burst of load then spoils few rounds, and the
    // median passes over them.
    constexpr int rounds = 21;
    const int blocks = blocks_per_round (block);
    const int other_blocks = blocks_per_round (other_block);
    static const auto half_band = half_band_coefficients (0.025, 90.0);
    std::vector<ReferenceVoice> voices;
    std::vector<std::unique_ptr<ReferenceLanes>> groups;
    // With no note held the engine's cost is set beside one reference voice (at 110 Hz unless
    // a frequency is given), as its cost is counted per sample for one note.
    const int count = std::max (1, sounding);
    for (int i = 0; i < count; ++i)
    {
        const float f = hz.empty() ? 110.0f : hz[(size_t) i % hz.size()];
        voices.emplace_back (rate, half_band);
        voices.back().note_on (f, 0.2f, 0.5f);
        if (i % ReferenceLanes::lanes == 0)
            groups.push_back (std::make_unique<ReferenceLanes> (rate, half_band));
        groups.back()->note_on (i % ReferenceLanes::lanes, f, 0.2f, 0.5f);
    }

    constexpr int chunk = ReferenceVoice::chunk;
    std::vector<float> left ((size_t) chunk), right ((size_t) chunk);
    const int samples = blocks * block;
    const auto time_samples = [&] (auto&& render_one) {
        const double t0 = thread_ns();
        for (int done = 0; done < samples; done += chunk)
        {
            const int n = std::min (chunk, samples - done);
            std::fill (left.begin(), left.end(), 0.0f);
            std::fill (right.begin(), right.end(), 0.0f);
            render_one (n);
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }
        return thread_ns() - t0;
    };

    std::vector<double> engine, reference, lanes, other;
    const double note_samples = std::max (1, sounding) * (double) samples;
    const double other_note_samples = std::max (1, sounding) * (double) other_blocks * other_block;
    for (int r = 0; r < rounds; ++r)
    {
        const double t0 = thread_ns();
        render_engine (blocks);
        engine.push_back ((thread_ns() - t0) / note_samples);
        reference.push_back (time_samples ([&] (int n) {
                                 for (auto& v : voices)
                                     v.render (left.data(), right.data(), n, 2400.0f, 0.3f);
                             })
                             / note_samples);
        if (other_block > 0)
        {
            const double t1 = thread_ns();
            render_other (other_blocks);
            other.push_back ((thread_ns() - t1) / other_note_samples);
        }
        lanes.push_back (time_samples ([&] (int n) {
                             for (auto& g : groups)
                                 g->render (left.data(), right.data(), n, 2400.0f, 0.3f);
                         })
                         / note_samples);
    }
    return { median (engine), median (reference), median (lanes), other_block > 0 ? median (other) : 0.0 };
}

/** The engine beside the reference voices alone. */
template <typename RenderEngine>
SideBySide side_by_side (RenderEngine&& render_engine, int sounding, const std::vector<float>& hz, double rate, int block)
{
    return side_by_side (std::forward<RenderEngine> (render_engine), sounding, hz, rate, block, [] (int) {}, 0);
}

} // namespace tlvn::bench
