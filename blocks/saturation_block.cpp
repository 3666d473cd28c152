/*
 * Shapes each sample with a selected curve, then blends the attenuated result with a dry copy
 * taken beforehand. The drive sets how far into the curve the signal reaches, and a division by
 * the curve's value at full scale undoes the level change. A steady drive needs that division once
 * per call, a gliding one at every sample.
 */
#include "blocks/saturation_block.h"

#include "dsp/saturation.h"

#include <cmath>

namespace tlvn
{

BlockTypeInfo SaturationBlock::get_block_type_info()
{
    return { "SATURATOR", "SATURAT", "Saturate", "This is saturation effect.", { "Type" }, {} };
}

// Type stands third here, but the live list puts it after the floats, so Atten has index 2 and
// Type 3, as in Row.
juce::Array<ParamDef> SaturationBlock::get_float_param_defs()
{
    return {
        ParamDef ("Drive", "DRIVE", "Drive")
            .with_range (0.1f, 100.0f)
            .with_centre (10.0f)
            .with_default_01 (0.3f)
            .with_tooltip ("Higher values lead to higher saturation."),
        ParamDef ("Wet", "WET", "Wet")
            .with_range (0.0f, 1.0f)
            .with_default_01 (1.0f)
            .with_tooltip ("Mixes the dry signal with the saturated signal. Set to full to use the module as a soft-clipper."),
        ParamDef ("Type", "TYPE", "Type")
            .as_choice ({ "SUBTLE", "WARM", "SOFT", "STRONG", "DIGITAL" }, 0)
            .with_tooltip ("The type of saturation."),
        // Added later than the block: its own, newer prefix replaces the block's.
        ParamDef ("Atten", "ATT", "Attenuate")
            .with_range (0.0f, 36.0f)
            .with_default_01 (0.0f)
            .with_version_prefix ("z06_02")
            .with_tooltip ("Attenuation of the saturated signal."),
    };
}

float SaturationBlock::pre_gain (int curve, bool ramping) noexcept
{
    switch (curve)
    {
        case subtle: return 0.1f;
        case warm: return 0.5f;
        case soft: return 0.7f;
        case strong: return ramping ? 1.1f : 1.2f;
        default: return 3.0f;
    }
}

float SaturationBlock::shape (int curve, float u) noexcept
{
    if (curve <= warm)
        return saturate_tanh (u);
    // The remaining three curves reach exactly ±1 at ±2/3, so the clipping joins them without a
    // step. For SOFT, 0.75π × 2/3 is π/2, whose sine is 1.
    if (u >= 2.0f / 3.0f)
        return 1.0f;
    if (u <= -2.0f / 3.0f)
        return -1.0f;
    switch (curve)
    {
        case soft: return std::sin (0.75f * juce::MathConstants<float>::pi * u);
        case strong:
        {
            // Two parabolas mirrored about zero: u = 1/3 gives d = -0.5 and 0.75, and u = 0 gives
            // d = 1 and 0, so the halves meet.
            const float c = u > 0.0f ? 1.0f : -1.0f;
            const float d = 1.5f * u - c;
            return c * (1.0f - d * d);
        }
        default: return (2.25f - 1.6875f * u * u) * u;
    }
}

void SaturationBlock::_on_new_sample_rate (double sr)
{
    _atten_smoother.set_sample_rate (sr);
}

void SaturationBlock::_reset_audio()
{
    for (const int p : { drive, wet, atten })
        if ((size_t) p < _param_ramps.size())
            _param_ramps[(size_t) p].jump_next = true;
    _atten_smoother.jump_next = true;
}

void SaturationBlock::_process (StereoBuffer& buffer, int n)
{
    // Drive, Wet and Atten come first in the list, so three ramps are enough; with fewer the input
    // passes unchanged.
    if (_param_ramps.size() < 3)
        return;
    if (n > max_chunk)
    {
        for_each_piece (buffer, n, [this] (StereoBuffer& piece, int length) { _process (piece, length); });
        return;
    }
    float* left = buffer.left();
    float* right = buffer.right();
    std::copy (left, left + n, _dry_left.begin());
    std::copy (right, right + n, _dry_right.begin());

    const int curve = juce::jlimit (0, num_curves - 1, get_int_value (type));
    auto& drive_ramp = _param_ramps[(size_t) drive];
    drive_ramp.set_target (get_modulated_value (drive));
    if (! drive_ramp.is_ramping())
    {
        const float kd = pre_gain (curve, false) * drive_ramp.target;
        // An input of 1 becomes shape(kd) / shape(kd) = 1. This needs a kd other than 0, where the
        // curves are 0. DIGITAL at drive 3 has kd = 9 and clips from about 0.074 upwards.
        const float norm = 1.0f / shape (curve, kd);
        for (float* x : { left, right })
            for (int i = 0; i < n; ++i)
                x[i] = shape (curve, kd * x[i]) * norm;
    }
    else
    {
        const float k = pre_gain (curve, true);
        for (int i = 0; i < n; ++i)
        {
            const float kd = k * drive_ramp.next();
            const float norm = 1.0f / shape (curve, kd);
            left[i] = shape (curve, kd * left[i]) * norm;
            right[i] = shape (curve, kd * right[i]) * norm;
        }
    }

    auto& wet_ramp = _param_ramps[(size_t) wet];
    wet_ramp.set_target (get_modulated_value (wet));
    const float a = get_modulated_value (atten);
    // Converts decibels to a gain, 6 giving about 0.5; from 100 up the shaped signal is muted. The
    // gain is smoothed, not the decibels.
    _atten_smoother.set_target (a < 100.0f ? std::pow (10.0f, -a * 0.05f) : 0.0f);
    for (int i = 0; i < n; ++i)
    {
        const float w = wet_ramp.next();
        // Attenuation touches only the shaped part: Wet 0.5 with 6 dB mixes about 0.25 shaped with
        // 0.5 dry.
        const float g = _atten_smoother.next() * w;
        left[i] = left[i] * g + _dry_left[(size_t) i] * (1.0f - w);
        right[i] = right[i] * g + _dry_right[(size_t) i] * (1.0f - w);
    }
}

} // namespace tlvn
