#pragma once

#include "dsp/linear_ramp.h"

namespace tlvn
{

/** A four-pole ladder with eight responses (lowpass, highpass, bandpass and notch, 12 and 24
    dB per octave) mixed from the ladder's input and its four stage outputs. Its pole and its
    feedback amount glide per sample over the smoothing time, so an owner sets cutoff and
    resonance once per block. The input and the fed-back output pass a saturator and a soft
    clipper; with unity drives the saturator's share is practically nil and only the clipper
    acts. Mono, one sample per call. */
class MoogFilter
{
public:
    /** Consistent with a rate of 1000 Hz, a 200 Hz cutoff, feedback amount 0.1 and "LP 12". */
    MoogFilter();

    /** Filters one sample. */
    float process_sample_3 (float x) noexcept;

    /** Nothing when the rate (as a float) is the stored one; else the smoothing lengths and the
        pole follow the rate, the ladder is cleared and both smoothers land on their targets. */
    void set_sample_rate (double rate) noexcept;

    /** A cutoff above 0 Hz becomes the pole smoother's new target; anything else is ignored. */
    void set_cutoff (float hz) noexcept;

    /** Feedback amount k = 0.9 r + 0.1 as the resonance smoother's new target. */
    void set_resonance (float r) noexcept;

    /** Mode number 0..7 (see `weights_for`): output weights and compensation, the ladder
        cleared, both smoothers on their targets. */
    void set_mode (int mode_number) noexcept;

    /** Cutoff (when above 0) and resonance as new targets, the ladder cleared, and both
        smoothers on their targets at once. */
    void reset (float cutoff_hz, float r) noexcept;

    /** Smoothing time in seconds; both smoothers' lengths follow at the stored rate, and both
        land on their targets. */
    void set_smoothing_time (float seconds) noexcept;

    /** Zeroes the ladder input and the four stage outputs. */
    void clear_ladder() noexcept;

    /** False when a ladder memory is not a number, infinite or absurdly large. */
    bool is_sane() const noexcept;

    /** The responses by mode number: weights of s0, s1, s2, s3, y4 (before the factor 1.2)
        and the feedback compensation. Mode numbers: 0 LP 12, 1 HP 12, 2 BP 12, 3 LP 24,
        4 HP 24, 5 BP 24, 6 NOTCH 12, 7 NOTCH 24. */
    struct Response
    {
        float w[5];
        float compensation;
    };
    static Response weights_for (int mode_number) noexcept;

    /** The saturator: the product's rational tanh. */
    static float saturate (float z) noexcept;

    /** The soft clipper: unchanged within ±1, a cubic knee to ±5/3 at ±2 and beyond. */
    static float clip (float v) noexcept;

    float input_drive = 1.2f;
    float feedback_drive = 1.008f;
    float feedback_gain = 0.990309f;
    float input_gain = 0.864281f;
    float compensation = 0.5f;
    float s0 = 0.0f, s1 = 0.0f, s2 = 0.0f, s3 = 0.0f, y4 = 0.0f;
    float w[5] { 0.0f, 0.0f, 1.2f, 0.0f, 0.0f };
    LinearRamp pole;
    LinearRamp feedback;
    float last_pole = 0.0f;
    float last_feedback = 0.0f;
    float cutoff = 200.0f;
    float pole_factor = 0.0f; // −2π / rate
    float resonance = 0.0f;
    float smoothing_time = 0.002f;
    float sample_rate = 1000.0f;
    int mode = 0;

private:
    void land_smoothers() noexcept;
};

} // namespace tlvn
