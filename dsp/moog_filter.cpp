/*
 * Runs each sample through four one-pole stages in series, with the last output fed back one
 * sample late, and mixes the ladder's input and stage outputs into the chosen response. The
 * setters turn cutoff and resonance into a pole and a feedback amount, which two ramps carry to
 * the sample loop. Changing the rate or mode also empties the ladder and ends both glides,
 * interrupting a running sound.
 */
#include "dsp/moog_filter.h"

#include "dsp/recovery.h"
#include "dsp/saturation.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace tlvn
{

MoogFilter::MoogFilter()
{
    pole_factor = -juce::MathConstants<float>::twoPi / sample_rate;
    set_smoothing_time (smoothing_time);
    pole.set_value (std::exp (pole_factor * cutoff));
    feedback.set_value (0.1f);
    last_pole = pole.current;
    last_feedback = feedback.current;
}

MoogFilter::Response MoogFilter::weights_for (int mode_number) noexcept
{
    // Each stage passes 0 Hz at gain 1, so a row's sum is its gain there, measured from s0: 1 - 4
    // + 6 - 4 + 1 = 0 for HP 24.
    static constexpr Response responses[] {
        { { 0, 0, 1, 0, 0 }, 0.5f },    // 0 LP 12
        { { 1, -2, 1, 0, 0 }, 0.0f },   // 1 HP 12
        { { 0, 0, -1, 1, 0 }, 0.5f },   // 2 BP 12
        { { 0, 0, 0, 0, 1 }, 0.5f },    // 3 LP 24
        { { 1, -4, 6, -4, 1 }, 0.0f },  // 4 HP 24
        { { 0, 0, 1, -2, 1 }, 0.5f },   // 5 BP 24
        { { 1, -2, 2, 0, 0 }, 0.0f },   // 6 NOTCH 12
        { { 1, -4, 8, -8, 4 }, 0.0f },  // 7 NOTCH 24
    };
    return responses[juce::jlimit (0, 7, mode_number)];
}

float MoogFilter::saturate (float z) noexcept
{
    return saturate_tanh (z);
}

float MoogFilter::clip (float v) noexcept
{
    if (v >= 2.0f)
        return 5.0f / 3.0f;
    if (v <= -2.0f)
        return -5.0f / 3.0f;
    // The knee meets its neighbours without a step: v = 1 gives 2/3 + 1/3 = 1, and v = 2 gives 4/3
    // + 1/3 = 5/3.
    if (v > 1.0f)
        return v * v * (1.0f - v / 3.0f) + 1.0f / 3.0f;
    if (v < -1.0f)
        return v * v * (-v / 3.0f - 1.0f) - 1.0f / 3.0f;
    return v;
}

float MoogFilter::process_sample_3 (float x) noexcept
{
    const float b = pole.next();
    const float k = feedback.next();
    last_pole = b;
    last_feedback = k;

    const float a = 0.05f * input_drive;
    const float clean = 1.0500001f - a;
    const float saturated = a - 0.05000007f;
    const float l = clip (saturate (input_drive * x) * saturated + clean * x);
    const float u = clip (saturate (feedback_drive * y4) * saturated + clean * y4);

    // Compensation adds input in proportion to k, offsetting part of the low-frequency level the
    // feedback takes away.
    const float in0 = input_gain * l - 4.0f * k * (feedback_gain * u - compensation * input_gain * l);
    // A + B + b = 1, which holds each stage's gain at 0 Hz at 1 wherever the pole glides.
    const float A = (1.0f - b) * 0.7692308f;
    const float B = (1.0f - b) * 0.23076923f;
    const float n1 = A * in0 + B * s0 + b * s1;
    const float n2 = A * n1 + B * s1 + b * s2;
    const float n3 = A * n2 + B * s2 + b * s3;
    const float n4 = A * n3 + B * s3 + b * y4;
    // The memories move only now, because the stages above needed the previous sample's values.
    s0 = in0;
    s1 = n1;
    s2 = n2;
    s3 = n3;
    y4 = n4;
    return w[0] * s0 + w[1] * s1 + w[2] * s2 + w[3] * s3 + w[4] * y4;
}

void MoogFilter::set_sample_rate (double rate) noexcept
{
    if ((float) rate == sample_rate)
        return;
    sample_rate = (float) rate;
    const int length = LinearRamp::length_for (smoothing_time, rate);
    pole.steps_to_target = feedback.steps_to_target = length;
    pole_factor = -juce::MathConstants<float>::twoPi / sample_rate;
    // Needs the new pole_factor: the landing below would otherwise settle on the former rate's
    // pole.
    pole.set_target (std::exp (pole_factor * cutoff));
    clear_ladder();
    land_smoothers();
}

void MoogFilter::set_cutoff (float hz) noexcept
{
    if (! (hz > 0.0f))
        return;
    cutoff = hz;
    pole.set_target (std::exp (pole_factor * hz));
}

void MoogFilter::set_resonance (float r) noexcept
{
    resonance = r;
    feedback.set_target (0.9f * r + 0.1f);
}

void MoogFilter::set_mode (int mode_number) noexcept
{
    const auto response = weights_for (mode_number);
    for (int i = 0; i < 5; ++i)
        w[i] = response.w[i] * 1.2f;
    compensation = response.compensation;
    mode = juce::jlimit (0, 7, mode_number);
    // This happens even when the mode is unchanged, so a call per block would keep restarting the
    // filter.
    clear_ladder();
    land_smoothers();
}

void MoogFilter::reset (float cutoff_hz, float r) noexcept
{
    set_cutoff (cutoff_hz);
    set_resonance (r);
    clear_ladder();
    land_smoothers();
}

void MoogFilter::set_smoothing_time (float seconds) noexcept
{
    smoothing_time = seconds;
    pole.steps_to_target = feedback.steps_to_target = LinearRamp::length_for (seconds, sample_rate);
    land_smoothers();
}

void MoogFilter::clear_ladder() noexcept
{
    s0 = s1 = s2 = s3 = y4 = 0.0f;
}

bool MoogFilter::is_sane() const noexcept
{
    // Summing magnitudes keeps opposite signs from cancelling, so one check covers all five
    // memories.
    return Recovery::is_sane (std::abs (s0) + std::abs (s1) + std::abs (s2) + std::abs (s3) + std::abs (y4));
}

void MoogFilter::land_smoothers() noexcept
{
    pole.set_value (pole.target);
    feedback.set_value (feedback.target);
}

} // namespace tlvn
