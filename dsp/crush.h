#pragma once

#include "dsp/biquad.h"
#include "dsp/chunking.h"
#include "dsp/linear_ramp.h"
#include "dsp/oversampling.h"
#include "dsp/quadrature_network.h"

namespace tlvn
{

/** A mono amplitude and phase crusher at twice the sample rate: the signal becomes envelope and
    phase through a 90-degree network, both are quantised, and the rebuilt signal is DC-filtered,
    saturated and mixed with the dry input. */
class Crush
{
public:
    /** The argument is accepted for the callers' sake and changes nothing. */
    explicit Crush (int unused = 0);

    // A copy would share the oversampler's filter memory with the original.
    Crush (const Crush&) = delete;
    Crush& operator= (const Crush&) = delete;

    /** Restarts the wet ramp, sets the oversampler's rate and designs the DC filter. */
    void set_sample_rate (double sr);

    /** In place, in pieces of at most dsp_chunk samples. A piece whose wet signal or memories
        are broken (not a number, infinite, absurdly large) gets a silent wet signal and the
        wet path is reset; broken dry samples make the piece silent. At wet 0 a sane dry input
        passes exactly. */
    void process (float* buf, int n) noexcept;

    /** Clears the phase network, the DC filter and the oversampler. */
    void reset() noexcept;

    /** One rebuilt sample from the pair (t, w) with P phase steps and A amplitude steps per
        unit: both quantised toward zero. */
    static float crush_sample (float t, float w, float phase_steps, float amp_steps) noexcept;

    /** The output saturation: gain 3 at small levels, reaching ±1 with zero slope at ±2/3. */
    static float clip (float y) noexcept;

    QuadratureNetwork network;

    Biquad dc_filter;
    double dc_design_rate = -1.0;
    float dc_cutoff = 10.0f;
    bool clip_on = true;

    OverSampler oversampler;

    LinearRamp wet_ramp { 0.02f, true };
    float dry[dsp_chunk] {};

    float amplitude_amount = 0.0f; // 0..1
    float phase_amount = 0.0f;     // 0..1

private:
    void process_chunk (float* buf, int n) noexcept;
};

} // namespace tlvn
