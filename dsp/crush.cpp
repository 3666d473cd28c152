/*
 * Rebuilds a mono signal from quantised magnitude and phase and blends it with the dry input. Each
 * piece saves a dry copy, runs the phase network and the quantiser inside the oversampler's
 * callback, then filters, clips and mixes at the block's own rate. Network, filter and oversampler
 * carry memory between pieces, so pieces must arrive in order, after set_sample_rate has designed
 * the filter.
 */
#include "dsp/crush.h"

#include "dsp/poly_math.h"
#include "dsp/recovery.h"

#include <cmath>

namespace tlvn
{

Crush::Crush (int)
{
    oversampler.set_factor (1);
}

void Crush::set_sample_rate (double sr)
{
    wet_ramp.set_sample_rate (sr);
    oversampler.set_base_rate (sr);

    // Second-order Butterworth high-pass, designed for the oversampled rate; it runs after
    // decimation, so at the block's own rate its corner sits an octave lower.
    const double rate = 2.0 * sr;
    dc_design_rate = rate;
    const double b = std::tan (juce::MathConstants<double>::pi * (double) dc_cutoff / rate);
    const double sqrt2 = std::sqrt (2.0);
    const double k = 1.0 / (1.0 + sqrt2 * b + b * b);
    // The numerator k, -2k, k sums to zero, so a constant offset is removed whatever the corner.
    dc_filter.b0 = (float) k;
    dc_filter.b1 = (float) (-2.0 * k);
    dc_filter.b2 = (float) k;
    dc_filter.a1 = (float) (k * (2.0 * b * b - 2.0));
    dc_filter.a2 = (float) (k * (1.0 - sqrt2 * b + b * b));
    dc_filter.clear();
}

float Crush::crush_sample (float t, float w, float phase_steps, float amp_steps) noexcept
{
    const float m = std::hypot (t, w);
    const float angle = PolyMath::angle_turns (t, w);
    // Cosine is even, so dropping the sign loses nothing. With 2 steps of each kind, angle 0.3
    // gives q = 0, and magnitude 0.8 becomes trunc (1.6) / 2 = 0.5.
    const float q = std::abs (std::trunc (angle * phase_steps) / phase_steps);
    return std::trunc (m * amp_steps * PolyMath::cos_turns (q)) / amp_steps;
}

float Crush::clip (float y) noexcept
{
    if (y >= 2.0f / 3.0f)
        return 1.0f;
    if (y <= -2.0f / 3.0f)
        return -1.0f;
    const float s = y > 0.0f ? 1.0f : -1.0f;
    const float d = 1.5f * y - s;
    return s * (1.0f - d * d);
}

void Crush::process (float* buf, int n) noexcept
{
    for_each_chunk (n, [this, buf] (int start, int length) { process_chunk (buf + start, length); });
}

void Crush::reset() noexcept
{
    // The wet ramp is left alone, so a recovery in mid-sound does not disturb the mix.
    network.clear();
    dc_filter.clear();
    oversampler.reset();
}

void Crush::process_chunk (float* buf, int n) noexcept
{
    std::copy (buf, buf + n, dry);

    // Amounts 0..1 give 502 down to 2 steps, so the divisors never reach zero.
    const float phase_steps = 502.0f - 500.0f * phase_amount;
    const float amp_steps = 502.0f - 500.0f * amplitude_amount;

    oversampler.AT_process (buf, n, [this, phase_steps, amp_steps] (float* up, int up_n) {
        for (int i = 0; i < up_n; ++i)
        {
            float t = 0.0f;
            float w = 0.0f;
            network.process (up[i], t, w);
            up[i] = crush_sample (t, w, phase_steps, amp_steps);
        }
    });

    for (int i = 0; i < n; ++i)
    {
        const float y = dc_filter.process (buf[i]);
        // Clipping turns an infinite y into ±1, which looks sound; the check below therefore asks
        // the memories too.
        buf[i] = clip_on ? clip (y) : y;
    }
    if (std::abs (dc_filter.s1) <= 1e-8f)
        dc_filter.s1 = 0.0f;
    if (std::abs (dc_filter.s2) <= 1e-8f)
        dc_filter.s2 = 0.0f;

    // A broken wet signal must not reach the mix: 0 × not-a-number is still not a number.
    if (Recovery::silence_if_broken (buf, n, network.is_sane() && dc_filter.is_sane()))
        reset();

    for (int i = 0; i < n; ++i)
    {
        const float v = wet_ramp.next();
        buf[i] = v * buf[i] + (1.0f - v) * dry[i];
    }
    Recovery::silence_if_broken (buf, n);
}

} // namespace tlvn
