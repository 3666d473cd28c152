/*
 * Distorts each stereo channel by adding an offset, bending the sum with a saturating curve and
 * levelling the result, then runs it through that channel's own high-pass and clip. Both channels
 * share the two smoothed controls, while each filter carries its own state from call to call. The
 * filter coefficients start at zero, so a sample rate has to be set before any sound can pass.
 */
#include "blocks/asym_drive_block.h"

#include "dsp/saturation.h"

#include <cmath>

namespace tlvn
{

BlockTypeInfo AsymDriveBlock::get_block_type_info()
{
    return { "ASYM", "ASym", "AsymDrive", "This is an asymmetric distortion effect.", {}, {} };
}

juce::Array<ParamDef> AsymDriveBlock::get_float_param_defs()
{
    return {
        ParamDef ("Drive", "DRIVE", "Drive")
            .with_range (0.1f, 10.0f)
            .with_default_01 (0.0f)
            .with_tooltip ("Higher values lead to higher saturation / distortion."),
        ParamDef ("Asym", "ASYM", "Asym")
            .make_pan()
            .with_range (-0.5f, 0.5f)
            .with_default_01 (0.5f)
            .with_tooltip ("Neutral in the center position. Away from center the distortion is applied asymmetrically to the signal."),
    };
}

float AsymDriveBlock::clip (float y) noexcept
{
    if (y >= 2.0f / 3.0f)
        return 1.0f;
    if (y <= -2.0f / 3.0f)
        return -1.0f;
    // Between the limits a parabola joins them without a step: y = 1/3 gives c = 1, d = -0.5 and a
    // result of 0.75, while d reaches 0 at y = 2/3, which meets the limit of 1.
    const float c = y > 0.0f ? 1.0f : -1.0f;
    const float d = 1.5f * y - c;
    return c * (1.0f - d * d);
}

void AsymDriveBlock::DcFilter::set_sample_rate (double sr) noexcept
{
    const double k = std::tan (juce::MathConstants<double>::pi * (double) cutoff / sr);
    const double norm = 1.0 / (1.0 + juce::MathConstants<double>::sqrt2 * k + k * k);
    // b0 + b1 + b2 is zero, so a constant input settles to zero output.
    b0 = (float) norm;
    b1 = (float) (-2.0 * norm);
    b2 = (float) norm;
    a1 = (float) (2.0 * (k * k - 1.0) * norm);
    a2 = (float) ((1.0 - juce::MathConstants<double>::sqrt2 * k + k * k) * norm);
    sample_rate = sr;
    s1 = s2 = 0.0f;
}

void AsymDriveBlock::DcFilter::process (float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        // A NaN from upstream would stay in the states; it counts as silence instead.
        const float in = x[i] == x[i] ? x[i] : 0.0f;
        const float y = b0 * in + s1;
        // s1 needs the old s2, so it is updated first; both use y before the clip, which keeps the
        // feedback linear.
        s1 = b1 * in + s2 - a1 * y;
        s2 = b2 * in - a2 * y;
        x[i] = clip_output ? clip (y) : y;
    }
    // Denormal guard, which also clears a state an infinite input left behind.
    for (float* s : { &s1, &s2 })
        if (! (std::abs (*s) > 1e-8f) || ! std::isfinite (*s))
            *s = 0.0f;
}

void AsymDriveBlock::_on_new_sample_rate (double sr)
{
    _dc_filter_left.set_sample_rate (sr);
    _dc_filter_right.set_sample_rate (sr);
}

void AsymDriveBlock::_reset_audio()
{
    for (auto& ramp : _param_ramps)
        ramp.jump_next = true;
}

void AsymDriveBlock::_process (StereoBuffer& buffer, int n)
{
    if (_param_ramps.size() < 2)
        return;
    auto& drive_ramp = _param_ramps[(size_t) drive];
    auto& asym_ramp = _param_ramps[(size_t) asym];
    drive_ramp.set_target (get_modulated_value (drive));
    asym_ramp.set_target (get_modulated_value (asym));
    float* left = buffer.left();
    float* right = buffer.right();

    if (! drive_ramp.is_ramping() && ! asym_ramp.is_ramping())
    {
        const float a = drive_ramp.target, h = asym_ramp.target;
        // Divides by the curve's value at the largest argument an input within ±1 can reach, so
        // such a peak stays below 1; the 0.1 keeps the divisor off zero at low drive.
        const float norm = 1.0f / (saturate_tanh ((std::abs (h) + 1.0f) * a) + 0.1f);
        for (float* x : { left, right })
            for (int i = 0; i < n; ++i)
                x[i] = saturate_tanh ((x[i] + h) * a) * norm;
    }
    else
    {
        for (int i = 0; i < n; ++i)
        {
            // One step per sample serves both channels; stepping once per channel would run the
            // ramps twice as fast and give left and right different values.
            const float a = drive_ramp.next(), h = asym_ramp.next();
            const float norm = 1.0f / (saturate_tanh ((std::abs (h) + 1.0f) * a) + 0.1f);
            left[i] = saturate_tanh ((left[i] + h) * a) * norm;
            right[i] = saturate_tanh ((right[i] + h) * a) * norm;
        }
    }
    _dc_filter_left.process (left, n);
    _dc_filter_right.process (right, n);
}

} // namespace tlvn
