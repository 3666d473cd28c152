#pragma once

#include "core/float_array.h"
#include "dsp/linear_ramp.h"
#include "resynth/player_kernels.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <cmath>
#include <complex>
#include <memory>

namespace tlvn
{

/** One frame of the four layers side by side (lane k = layer k), so that one aligned load serves
    all of them. */
struct alignas (16) Frame4
{
    float lane[4] = { 0.0f, 0.0f, 0.0f, 0.0f };

    static Frame4 of (const std::array<float, 4>& v) noexcept { return { { v[0], v[1], v[2], v[3] } }; }
};

/** One mip level of the four layers: a single-cycle table per layer, interleaved, followed by a
    guard frame that repeats frame 0 so that interpolating past the last sample needs no wrap. */
class Wt4
{
public:
    /** Four tables of one length; a shorter table reads as zeros where it ends. */
    explicit Wt4 (const std::array<FloatArray::Floats, 4>& tables);

    /** Two detail sets of one level read at a phase (0 ≤ phase < length): the four layers of
        each set weighted by their gains, summed, and interpolated between the sample at the
        integer phase and the next one. Both tables must have the same length. */
    static float AT_read_pair (const Wt4& a, const Wt4& b, double phase, const Frame4& gains_a,
                               const Frame4& gains_b) noexcept
    {
        const int i = (int)phase;
        const float frac = (float)(phase - (double)i);
        const Frame4& a0 = a.samples[(size_t)i];
        const Frame4& a1 = a.samples[(size_t)i + 1];
        const Frame4& b0 = b.samples[(size_t)i];
        const Frame4& b1 = b.samples[(size_t)i + 1];

        float s0 = 0.0f;
        float s1 = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            s0 += a0.lane[k] * gains_a.lane[k] + b0.lane[k] * gains_b.lane[k];
            s1 += a1.lane[k] * gains_a.lane[k] + b1.lane[k] * gains_b.lane[k];
        }
        return s0 + (s1 - s0) * frac;
    }

    std::unique_ptr<Frame4[]> samples;
    int allocated_frames = 0;
    int length = 0;
};

/** The mip levels of one spectral-detail set: level l keeps N / 2^l harmonics, down to 4 or to
    the last level that keeps the sound's lowest partial, so a player can pick the level that
    does not alias at the pitch it plays and never one that is silent. Immutable once built. */
class Wt4Mip
{
public:
    using Spectrum = juce::Array<std::complex<float>>;

    /** Sized from the length of the layer-0 spectrum; no levels yet. */
    explicit Wt4Mip (int spectrum_length);

    /** All levels of four layer spectra: none when spectrum 0 has fewer than 4 entries. The
        levels end with the last one that keeps bin `lowest` (the spectra's own lowest partial
        when negative; none when 0): the detail sets of one sample share the levels of their
        full spectrum, so that a player reading two of them at one level hears neither fold. */
    static std::shared_ptr<Wt4Mip> create (const std::array<Spectrum, 4>& spectra, int lowest = -1);

    /** One table of 2N samples for one layer keeping harmonics 0 … m − 1 (m is limited to N and
        to the spectrum's length). Strong harmonics get a fixed quarter-turn phase, the rest
        phases from a generator restarted for every table, so the same spectrum always gives the
        same table. `fft` must be of order log2(2N). The last argument is not used. */
    FloatArray::Floats _compute_samples (juce::dsp::FFT& fft, const Spectrum& spectrum, int m, int unused = 0) const;

    void add_level (std::shared_ptr<Wt4> level);

    /** The level for a playback ratio (table samples per output sample): the current one while
        0.375·2^l ≤ ratio (checked above level 0) and ratio ≤ 2^l (checked below the last
        level), else the lowest level whose upper bound holds. Level l keeps the bins below
        N/2^l, which lie below the output's Nyquist frequency up to a ratio of 2^l: above it the
        top of the table would fold back onto the note. −1 without levels. */
    static int AT_choose_level (int current, double ratio, int num_levels) noexcept;

    /** The lowest bin above 0 of the four spectra (below `bins`) within 60 dB of their strongest
        one: the sound's lowest partial, which the last level keeps. 0 when there is none. */
    static int lowest_partial (const std::array<Spectrum, 4>& spectra, int bins);

    juce::Array<std::shared_ptr<Wt4>> levels;
    juce::Array<Wt4*> level_ptrs; // the same objects, for the audio thread: no reference counting there
    int base_harmonics = 0;       // N: the largest power of two not above the spectrum length
    int transform_size = 0;       // 2N, the length of every table
    int transform_order = 0;
};

/** The eight spectral-detail sets of a playback sample. */
class Wt4MipSet
{
public:
    void add (std::shared_ptr<Wt4Mip> mip);

    juce::Array<std::shared_ptr<Wt4Mip>> mips;
    int last_index = -1;
};

/** A continuous spectral-detail position over a row of detail sets, turned into a pair of
    adjacent sets and a smoothed position between them. The pair moves by at most one set per
    update, and only once the smoothed position has arrived at the pair's edge, so a jump across
    many sets walks through every pair in between. Audio thread; allocates nothing. */
class MipSetPos
{
public:
    MipSetPos (int num_sets, float ramp_seconds);

    /** Ramp length for a sample rate; any ramp ends at its target. */
    void prepare (double rate) noexcept;

    /** Note start: the pair around the position, and the smoothed value standing on it. */
    void seat (float detail_01) noexcept;

    /** Once per block: moves the pair one set towards x when the smoothed value is at an edge,
        then heads for x clamped into the pair's band. */
    void update_spec01 (float x) noexcept;

    /** Advances the smoothed value by a block of n samples. */
    void advance (int n) noexcept { smoothed.skip (n); }

    /** The lower set's crossfade weight; the upper set gets 1 minus it. */
    float get_lower_weight() const noexcept;

    int last_set_index = 1;
    int lower_set = 0;
    int upper_set = 1;
    float lower_pos = 0.0f;
    float upper_pos = 1.0f;
    double sample_rate = -1.0;
    LinearRamp smoothed;

private:
    void _update_positions() noexcept;
};

/** What the voice's wavetable engine keeps between blocks: the spectral-detail position over the
    eight sets, the mip level and the playback phase. */
class Wt4Player
{
public:
    static constexpr float detail_ramp_seconds = 0.02f;

    Wt4Player();

    void prepare (double rate) noexcept;

    /** Per block: the level for the playback ratio (note frequency × sample rate of the sample /
        (output rate × pitch of the sample)), kept while it does not alias and is not wastefully
        low; −1 for sets without levels. */
    void AT_set_ratio (double playback_ratio, int num_levels) noexcept;

    /** One output sample of the current level of two sets, then the phase moves on by the
        ratio, wrapping at the table length. Silence when either set lacks the level (a sample
        without wavetables, such as the placeholder, has none). */
    float AT_next_sample (const Wt4Mip& lower, const Wt4Mip& upper, const Frame4& gains_lower,
                          const Frame4& gains_upper) noexcept
    {
        if (level < 0 || level >= lower.level_ptrs.size() || level >= upper.level_ptrs.size())
            return 0.0f;

        const auto& a = *lower.level_ptrs.getUnchecked (level);
        const auto& b = *upper.level_ptrs.getUnchecked (level);
        const float out = Wt4::AT_read_pair (a, b, phase, gains_lower, gains_upper);

        phase += ratio;
        if (phase >= (double)a.length)
            phase -= (double)a.length * std::floor (phase / (double)a.length);
        return out;
    }

    /** n samples at once through a kernel build, with per-sample gains: what n calls of
        `AT_next_sample` give, up to rounding. */
    void AT_render (const Wt4Mip& lower, const Wt4Mip& upper, const Frame4* gains_lower, const Frame4* gains_upper,
                    float* out, int n, const PlayerKernels& kernels) noexcept
    {
        if (level < 0 || level >= lower.level_ptrs.size() || level >= upper.level_ptrs.size())
        {
            std::fill (out, out + n, 0.0f);
            return;
        }
        const auto& a = *lower.level_ptrs.getUnchecked (level);
        const auto& b = *upper.level_ptrs.getUnchecked (level);
        kernels.wavetable (a.samples[0].lane, b.samples[0].lane, a.length, &phase, ratio, gains_lower[0].lane,
                           gains_upper[0].lane, out, n);
    }

    MipSetPos spectral_position;
    int level = 0;
    double phase = 0.0;
    double ratio = 0.0;
};

} // namespace tlvn
