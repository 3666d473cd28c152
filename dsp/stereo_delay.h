#pragma once

#include "dsp/biquad.h"
#include "dsp/delay_line.h"
#include "dsp/ifx.h"
#include "dsp/linear_ramp.h"

namespace tlvn
{

/** A four-tap stereo delay with its own dry/wet mix and a feedback per channel, subtracted in the
    loop. Above 0.5, `cross` couples the lines: each line's feedback and output come from the
    other. Sample i of both inputs is read before sample i of the outputs is written, so it runs in
    place. The owner sets the four taps (in samples, below the line size) after the sample rate. */
class StereoDelay : public IFx
{
public:
    float cross = 0.0f;
    float mix = 0.5f;
    float feedback_l = 0.0f;
    float feedback_r = 0.0f;
    double sample_rate = -1.0;
    float max_delay_ms = 1000.0f;
    MonoDelayLine line_l, line_r;
    DelayTap out_tap_l, out_tap_r, fb_tap_l, fb_tap_r;
    LinearRamp mix_ramp, feedback_l_ramp, feedback_r_ramp;

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override;
    void set_sample_rate (double sr) override;
    void reset() override;

private:
    bool process_chunk (const float* in_l, const float* in_r, float* out_l, float* out_r, int n) noexcept;
};

/** The effect chain's delay: two lines whose feedback runs through a Butterworth low-pass and then
    a high-pass per channel, in stereo, ping-pong or symmetric ping-pong. Fully wet output: the
    holder mixes. Times are clamped to 1..`max_delay_ms` and glide; feedback ramps over 10 ms. */
class StereoDelay2 : public IFx
{
public:
    float ping_pong = 0.0f;
    float symmetric = 0.0f;
    float feedback = 0.0f;
    float time_ms = 200.0f;
    float lowpass_hz = 20000.0f;
    float highpass_hz = 10.0f;
    LinearRamp feedback_ramp;
    double sample_rate = -1.0;
    float max_delay_ms = 5000.0f;
    DelayTap tap_l, tap_r;
    MonoDelayLine line_l, line_r;
    Biquad lowpass_l, highpass_l, lowpass_r, highpass_r;
    float last_highpass_hz = -1.0f;
    float last_lowpass_hz = -1.0f;

    void process (const StereoBuffer& in, StereoBuffer& out, int n) override;
    void set_sample_rate (double sr) override;
    void reset() override;

private:
    double coefficients_rate = -1.0; // the rate the filters were last computed for
    void update_filters() noexcept;
    bool process_chunk (const float* in_l, const float* in_r, float* out_l, float* out_r, int n) noexcept;
};

} // namespace tlvn
