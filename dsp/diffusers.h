#pragma once

#include "dsp/chunking.h"
#include "dsp/linear_ramp.h"
#include "dsp/ring_line.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

namespace tlvn
{

/** One Schroeder allpass whose delay swings around half its buffer, driven by a slow sine.
    The unit of diffusion: stages with different rates and depths decorrelate. */
class ModulatedAllpass
{
public:
    explicit ModulatedAllpass (float max_delay_ms);

    /** Sizes the line for the maximum delay and restarts the ramps; every owner calls it for
        every stage before processing. */
    void set_sample_rate (double sr);

    /** The line's length at rate sr: the maximum delay and a margin, rounded up to a power of two. */
    int line_size_for (double sr) const noexcept;

    /** Filters buf in place, in pieces of at most dsp_chunk samples, each with one step of the
        modulation. A piece whose output is broken (not a number, infinite, absurdly large) is
        silenced and the line cleared. */
    void process (float* buf, int n) noexcept;

    /** Clears the line; modulation and parameters stay. */
    void reset() noexcept { line.clear(); }

    RingLine line; // 4 entries until the first sample rate

    double sample_rate = -1.0;
    float max_delay_ms = 50.0f;
    float g = 0.0f;

    float rate_target = 0.0f;  // LFO rate in Hz
    float depth_target = 0.0f; // 0..1

    double lfo_phase = 0.0; // turns
    double lfo_inc = 0.0;   // turns per sample
    float current_rate = 0.0f;

    LinearRamp rate_ramp { 0.02f, true };
    LinearRamp depth_ramp { 0.1f, true };
    LinearRamp delay_ramp { 0.02f, true }; // samples

private:
    void process_chunk (float* buf, int n) noexcept;
};

struct AllpassLines;

/** Two modulated allpass stages in series whose rates and depths are spread by a seeded random
    generator, so that differently seeded diffusers decorrelate and equal seeds sound equal. */
class AllpassDiffuser
{
public:
    static constexpr int num_stages = 2;

    /** Every diffuser has two stages; the last three arguments are accepted for the callers'
        sake and change nothing. */
    AllpassDiffuser (int seed, float max_delay_ms, int stages_hint = num_stages, bool flag_a = false,
                     bool flag_b = false);

    /** Runs buf through the stages in order, in place. */
    void process (float* buf, int n) noexcept;

    /** Whether every stage's line takes rate sr without growing. */
    bool fits (double sr) const noexcept;

    /** Off the audio thread: lines for every stage at rate sr, each entry written once, so that
        their pages are the process's before the audio thread reaches them. */
    std::shared_ptr<AllpassLines> make_lines (double sr) const;

    /** Audio thread, at a rate change the present lines cannot take: swaps every stage's line
        storage with `spare`'s when the spare fits sr, and then says true; without a fit nothing
        changes. The swapped-in entries are zero, so the caller clears or restarts the lines
        afterwards as it would after a rate change. Allocates and frees nothing: the spare now
        holds the old storage, which its owner frees off the audio thread. */
    bool AT_take_lines (AllpassLines& spare, double sr) noexcept;

    /** Off the audio thread, while nothing processes: every stage's storage holds exactly the
        line of rate sr, storage for a higher rate given back. */
    void fit_lines_exactly (double sr);

    /** Gives every stage the coefficient g, the rate times its rate factor and the depth times
        its depth factor, only when one of the three changed since the last call. */
    void set_mod (float rate, float depth, float g) noexcept;

    juce::Array<std::shared_ptr<ModulatedAllpass>> stages;
    juce::Array<float> depth_factors;
    juce::Array<float> rate_factors;
    juce::Array<float> spare_factors; // drawn so that the random sequence stays as it was, never read

    float last_g = -1.0f;
    float last_rate = -1.0f;
    float last_depth = -1.0f;
};

/** Line storage for every stage of a diffuser, made off the audio thread for a higher rate. */
struct AllpassLines
{
    double sample_rate = -1.0;
    std::array<juce::Array<float>, AllpassDiffuser::num_stages> lines;
};

/** A left and a right diffuser that take their modulation together. */
class StereoDiffuser
{
public:
    StereoDiffuser (int seed_left, int seed_right, float max_delay_ms);

    void set_mod (float rate, float depth, float g) noexcept;

    AllpassDiffuser left;
    AllpassDiffuser right;
};

} // namespace tlvn
