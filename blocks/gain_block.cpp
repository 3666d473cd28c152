/*
 * Applies gain, balance and stereo width sample by sample, each through a ramp so that changes
 * make no steps. Gain has its own ramp, set up when the sample rate arrives; pan and width use the
 * block's parameter ramps.
 */
#include "blocks/gain_block.h"

#include <algorithm>

namespace tlvn
{

BlockTypeInfo GainBlock::get_block_type_info()
{
    return { "GAIN", "Gain", "GainBlock", "A utility to change gain and pan of the signal.", {}, {} };
}

juce::Array<ParamDef> GainBlock::get_float_param_defs()
{
    return {
        ParamDef ("Gain", "GAIN", "Gain")
            .make_decibel()
            .with_unit ("dB")
            .with_tooltip ("The amount of gain / attenuation."),
        ParamDef ("Pan", "PAN", "Pan").make_pan().with_tooltip ("The panning left or right."),
        ParamDef ("Wide", "WIDE", "Wide")
            .with_range (0.0f, 2.0f)
            .with_centre (1.0f)
            .with_default_01 (0.5f)
            .as_bipolar()
            .with_tooltip ("The stereo width."),
    };
}

void GainBlock::_on_new_sample_rate (double sr)
{
    _gain_smoother.steps_to_target = LinearRamp::length_for (gain_ramp_seconds, sr);
    // Setting the value to its own target ends a running ramp, whose step count belonged to the
    // old rate. A reset relies on this too.
    _gain_smoother.set_value (_gain_smoother.target);
    _sample_rate = sr;
}

void GainBlock::_reset_audio()
{
    if (_sample_rate > 0.0)
        _on_new_sample_rate (_sample_rate);
}

void GainBlock::_on_note_on (float)
{
    _gain_smoother.set_value (linear_gain (get_modulated_value (gain)));
    if (_param_ramps.size() > (size_t) pan)
        _param_ramps[pan].jump_next = true;
}

void GainBlock::_process (StereoBuffer& buffer, int n)
{
    // Wide is the last row, so this test covers the pan ramp as well.
    if (_param_ramps.size() <= (size_t) wide)
        return;

    _gain_smoother.set_target (linear_gain (get_modulated_value (gain)));
    auto& pan_ramp = _param_ramps[pan];
    auto& wide_ramp = _param_ramps[wide];
    pan_ramp.set_target (get_modulated_value (pan));
    wide_ramp.set_target (get_modulated_value (wide));

    float* left = buffer.left();
    float* right = buffer.right();
    for (int i = 0; i < n; ++i)
    {
        const float g = _gain_smoother.next();
        const float p = pan_ramp.next();
        const float w = wide_ramp.next();
        const float l = left[i];
        const float r = right[i];
        const float m = l + r;
        const float s = (l - r) * w;
        // At width 1 this halves the sum 2l, giving back l times the gain. At width 0 both sides
        // become l + r, and at width 2 the left is l - r/3. Widths from 0 up keep the divisor at 1
        // or more.
        const float k = g / (1.0f + w);
        // Pan only lowers the side it moves away from: at 0.5 the left is halved and the right
        // stays at full level.
        left[i] = (m + s) * std::min (1.0f - p, 1.0f) * k;
        right[i] = (m - s) * std::min (1.0f + p, 1.0f) * k;
    }
}

} // namespace tlvn
