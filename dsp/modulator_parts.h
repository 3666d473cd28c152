#pragma once

#include "dsp/biquad.h"
#include "dsp/dc_blocker.h"
#include "dsp/equalisers.h"
#include "dsp/octaved_sine_gen.h"
#include "dsp/recovery.h"

#include <algorithm>
#include <cmath>

namespace tlvn
{

/** The pieces the voice modulation blocks (FM, AM, ring and orbit) share. Their parameter
    smoothers are `LinearRamp`s: `set_target` is the update they all use (a pending jump takes
    the value at once, a value equal to the target within rounding changes nothing, anything
    else restarts the ramp from where the last one had got to). */

/** A second-order Butterworth high-pass run over whole buffers, whose two memories are set to 0
    after each buffer when they have decayed to 1e-8 or less: the tail of a note ends in true
    silence instead of denormals, while the samples themselves are never touched. Until it is
    designed (no rate known yet) it is not ready and its owner leaves the signal alone. */
struct FlushedHighpass
{
    static constexpr float flush_level = 1.0e-8f;

    Biquad section;
    bool ready = false;

    /** The corner at this rate; clears the memories. */
    void design (double corner_hz, double rate) noexcept
    {
        EqCoefficients::butterworth_highpass (section, corner_hz, rate);
        section.clear();
        ready = true;
    }

    /** In place over n samples, then the flush. */
    void run (float* x, int n) noexcept
    {
        Biquad s = section; // a local copy keeps the memories in registers
        for (int i = 0; i < n; ++i)
            x[i] = s.process (x[i]);
        section.s1 = std::abs (s.s1) <= flush_level ? 0.0f : s.s1;
        section.s2 = std::abs (s.s2) <= flush_level ? 0.0f : s.s2;
    }

    void clear() noexcept { section.clear(); }
    bool is_sane() const noexcept { return section.is_sane(); }
};

/** A FlushedHighpass per channel, and the way back from broken input that every modulation
    block takes at the end of a call. */
struct StereoHighpass
{
    FlushedHighpass channels[2]; // left, right

    void design (double corner_hz, double rate) noexcept
    {
        for (auto& c : channels)
            c.design (corner_hz, rate);
    }

    void clear() noexcept
    {
        for (auto& c : channels)
            c.clear();
    }

    /** Runs each ready channel over its n samples. When a sample or a memory is broken (these
        memories, or the caller's: `others_sane`), both channels are silenced, these memories
        cleared, and true returned, so the caller clears its own. */
    bool run_and_recover (float* left, float* right, int n, bool others_sane) noexcept
    {
        if (channels[0].ready)
            channels[0].run (left, n);
        if (channels[1].ready)
            channels[1].run (right, n);
        const bool sane = others_sane && channels[0].is_sane() && channels[1].is_sane();
        if (! Recovery::silence_if_broken (left, right, n, sane))
            return false;
        clear();
        return true;
    }
};

/** The DC blocker (0.995) per channel that the AM, ring and orbit blocks put before their
    modulation. */
struct StereoDcBlocker
{
    DcBlocker channels[2];

    void run (float* left, float* right, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
        {
            left[i] = channels[0].process (left[i]);
            right[i] = channels[1].process (right[i]);
        }
    }

    void clear() noexcept
    {
        for (auto& c : channels)
            c.clear();
    }

    bool is_sane() const noexcept { return channels[0].is_sane() && channels[1].is_sane(); }
};

/** The input plus the one before it: a gentle low-pass (a zero at half the rate, gain 2 at low
    frequencies) that the modulation blocks put before their products to tame the aliasing of
    the sidebands. */
struct TwoSampleSum
{
    float previous = 0.0f;

    float next (float x) noexcept
    {
        const float s = x + previous;
        previous = x;
        return s;
    }

    void clear() noexcept { previous = 0.0f; }
    bool is_sane() const noexcept { return Recovery::is_sane (previous); }
};

/** A sine and cosine of constant amplitude from a recursion of three multiply-adds per step (a
    rotation split into three shears), in double precision: k1 = tan(πf/sr) and
    k2 = 2k1/(1 + k1²) = sin(2πf/sr). u is the cosine, v the sine; from (1, 0) the phase starts
    at 0. The frequency is held within 20..20000 Hz, and the tangent is taken only when it
    changes. */
struct QuadratureOsc
{
    static constexpr float min_hz = 20.0f;
    static constexpr float max_hz = 20000.0f;

    double u = 1.0, v = 0.0;
    double k1 = 0.0, k2 = 0.0;
    double rate = -1.0;
    float frequency = 0.0f;

    void step() noexcept
    {
        u -= k1 * v;
        v += k2 * u;
        u -= k1 * v;
    }

    void restart() noexcept
    {
        u = 1.0;
        v = 0.0;
    }

    /** The coefficients for the stored frequency at this rate; the phase runs on. */
    void set_rate (double sr) noexcept
    {
        rate = sr;
        compute();
    }

    /** f held within 20..20000 Hz (not a number counts as 20 Hz); new coefficients only when
        that differs from the frequency they were made for. */
    void set_frequency (float f) noexcept
    {
        f = f >= min_hz ? std::min (f, max_hz) : min_hz;
        if (f == frequency)
            return;
        frequency = f;
        compute();
    }

    /** False when the state has left the unit circle far enough to be broken. */
    bool is_sane() const noexcept { return std::abs (u) <= 2.0 && std::abs (v) <= 2.0; }

private:
    void compute() noexcept
    {
        if (! (rate > 0.0))
        {
            k1 = k2 = 0.0; // no rate yet: the oscillator stands still
            return;
        }
        k1 = std::tan (3.14159265358979323846 * (double) frequency / rate);
        k2 = 2.0 * k1 / (1.0 + k1 * k1);
    }
};

namespace ModulatorParts
{

/** The absolute frequency Flux adds to a modulator: 100 × Flux³ Hz, so up to ±100 Hz with fine
    control near 0. */
inline float flux_hz (float flux) noexcept
{
    return 100.0f * flux * flux * flux;
}

/** A pitch the modulators can use: one that is not a finite number (a broken glide) counts as
    0 Hz, so the modulator stands on its absolute offset instead of turning into noise. */
inline float usable_pitch (float hz) noexcept
{
    return std::isfinite (hz) ? hz : 0.0f;
}

/** Sets a pitch-following octave sine up for one call: its position ramp takes Ratio (octaves),
    Inharm shifts it by octaves, Flux adds flux_hz; the octave and both increments come from the
    ramp's present value. `rate` is the rate the sine runs at. */
inline void set_up_octaved_sine (OctavedSineGen& gen, float ratio, float inharm, float flux, float pitch_hz,
                                 double rate) noexcept
{
    gen.sample_rate = rate;
    gen.ref_inc = rate > 0.0 ? (double) usable_pitch (pitch_hz) / rate : 0.0;
    gen.position.set_target (ratio);
    gen.octave_offset = inharm;
    gen.linear_offset = rate > 0.0 ? flux_hz (flux) : 0.0f;
    gen.update();
}

} // namespace ModulatorParts

} // namespace tlvn
