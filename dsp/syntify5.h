#pragma once

#include "dsp/biquad.h"
#include "dsp/linear_ramp.h"
#include "dsp/quadrature_network.h"

#include <utility>

namespace tlvn
{

/** Turns a stream of samples into polar form, one sample at a time: the quadrature network gives
    the analytic pair, whose magnitude is the amplitude and whose angle (in turns) is the phase.
    The phase is then shaped: a free-running rotation is added (a frequency shift), a sync-like
    window warps it, a knee bends it from a triangle-like to a saw-like ramp, and three all-pass
    sections can disperse it like a stiff string. The owner writes the rotation frequency, the
    sync target and the dispersion members directly. */
class Syntify5
{
public:
    Syntify5() = default;

    void set_sample_rate (double rate) noexcept;

    /** Clamps to 0..1; a repeated value changes nothing. The first call jumps, later ones glide
        over 20 ms. */
    void set_saw_01 (float saw) noexcept;

    /** One sample: (shaped phase, amplitude). */
    std::pair<float, float> get_polar_from_sample (float x, float phase_offset) noexcept;

    /** A shift frequency written by the owner becomes an increment in [0, 1). */
    void set_shift_frequency (float hz) noexcept;

    /** Clears the filter memories (the running phase and smoothed values are kept). */
    void clear() noexcept;

    bool is_sane() const noexcept;

    QuadratureNetwork network;
    float shift_frequency = 0.0f;
    float phase_increment = 0.0f;
    float running_phase = 0.0f;
    double sample_rate = 44100.0;
    double sample_period = -1.0;
    LinearRamp rise_slope { 0.02f, true };
    LinearRamp fall_slope { 0.02f, true };
    float knee = 0.5f;
    float saw_amount = -1.0f; // forces the first set_saw_01 to act
    bool update_flag = false; // tells the owner to recompute the dispersion sections
    LinearRamp sync_amount { 0.02f, true };
    float last_sync_input = 0.0f;
    float dispersion_scale = 0.0f;
    float dispersion_centre = -1.0f;
    Biquad dispersion[3];
    LinearRamp dispersion_amount { 0.02f, true };
    LinearRamp dispersion_mix { 0.02f, true };

private:
    void _set_ramps_rate (double rate) noexcept;
};

} // namespace tlvn
