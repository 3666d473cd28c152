#pragma once

#include "dsp/biquad.h"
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
    static constexpr int max_block = 32;

    /** The argument is accepted for the callers' sake and changes nothing. */
    explicit Crush (int unused = 0);

    /** Restarts the wet ramp, sets the oversampler's rate and designs the DC filter. */
    void set_sample_rate (double sr);

    /** In place; n is at most 32. */
    void process (float* buf, int n) noexcept;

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
    float dry[max_block] {};

    float amplitude_amount = 0.0f; // 0..1
    float phase_amount = 0.0f;     // 0..1
};

} // namespace tlvn
