/*
 * Sends the signal through a stereo diffuser in place and blends the result with a dry copy taken
 * beforehand. _init must come before the first sample rate, which dereferences the diffuser
 * unchecked and creates the dry buffer; until that buffer exists, _process leaves the audio
 * untouched. A reset restarts a dry warm-up followed by a fade, and the fade multiplies the Wet
 * knob.
 */
#include "blocks/diffusor_block.h"

#include <cmath>

namespace tlvn
{

BlockTypeInfo DiffusorBlock::get_block_type_info()
{
    return { "SWEET", "Sweet", "Diffuser", "This adds some sweetness. Too much can cause stomach ache.", {}, {} };
}

juce::Array<ParamDef> DiffusorBlock::get_float_param_defs()
{
    return {
        ParamDef ("Wet", "WET", "Wet")
            .with_default_01 (0.5f)
            .with_tooltip ("Set the dry/wet of the original and the sweetened signal."),
        ParamDef ("Sugar", "SUGAR", "Sugar")
            .with_range (0.0f, 0.99f)
            .with_centre (0.1f)
            .with_default_01 (0.5f)
            .with_tooltip ("Defines the intensity of the sugar. Use high values for aleatoric cluster effect."),
    };
}

void DiffusorBlock::_init()
{
    _time_base = 50.0f;
    _diffuser = std::make_shared<StereoDiffuser> (27893172, 28140298, 50.0f);
}

void DiffusorBlock::_on_new_sample_rate (double sr)
{
    if (_dry == nullptr)
        _dry = std::make_shared<StereoBuffer> (max_chunk);
    for (auto* d : { &_diffuser->left, &_diffuser->right })
        for (auto& stage : d->stages)
            stage->set_sample_rate (sr);
    // Both lengths scale with _time_base: at 48 kHz and 50 ms the fade takes about 9600 steps and
    // the warm-up about 2400 samples.
    _fade.steps_to_target = (int) std::floor (0.004 * (double) _time_base * sr);
    _fade.set_value (_fade.target);
    _fade.sample_rate = sr;
    _warmup_length = (int) (sr * 0.001 * (double) _time_base);
    // The argument is ignored; the call is a full reset, which rearms the fade and the warm-up
    // with the lengths just computed.
    _on_note_on (0.0f);
}

void DiffusorBlock::_reset_audio()
{
    for (auto& ramp : _param_ramps)
        ramp.jump_next = true;

    if (_diffuser != nullptr)
        for (auto* d : { &_diffuser->left, &_diffuser->right })
            for (auto& stage : d->stages)
            {
                stage->reset();
                stage->lfo_phase = 0.0;
                for (auto* ramp : { &stage->rate_ramp, &stage->depth_ramp, &stage->delay_ramp })
                    ramp->jump_next = true;
            }

    // The ramp is set up by hand to rise from 0 to 1 in equal steps. With no steps the division
    // would be by zero, so the fade then starts fully open.
    if (_fade.steps_to_target > 0)
    {
        _fade.current = 0.0f;
        _fade.target = 1.0f;
        _fade.countdown = _fade.steps_to_target;
        _fade.step = 1.0f / (float) _fade.steps_to_target;
    }
    else
        _fade.set_value (1.0f);
    _warmup_left = _warmup_length;
}

void DiffusorBlock::_process (StereoBuffer& buffer, int n)
{
    if (_dry == nullptr || _param_ramps.size() <= (size_t) sugar)
        return;

    auto& wet_ramp = _param_ramps[wet];
    auto& sugar_ramp = _param_ramps[sugar];
    wet_ramp.set_target (get_modulated_value (wet));
    sugar_ramp.set_target (get_modulated_value (sugar));
    // One sugar value serves the whole call, because set_mod takes it once, ahead of both
    // channels.
    const float s = sugar_ramp.next();
    sugar_ramp.skip (n);

    float* left = buffer.left();
    float* right = buffer.right();
    float* dry_l = _dry->left();
    float* dry_r = _dry->right();
    // The diffuser overwrites its input, so the dry signal must be saved first. The copy was
    // created with max_chunk, which n must not exceed.
    std::copy (left, left + n, dry_l);
    std::copy (right, right + n, dry_r);

    _diffuser->set_mod (0.25f, s, -0.25f);
    _diffuser->left.process (left, n);
    _diffuser->right.process (right, n);
    for (int i = 0; i < n; ++i)
    {
        left[i] *= 0.7f;
        right[i] *= 0.7f;
    }

    // The diffuser has already run on this input, so its chains fill while the output stays dry.
    // The count drops by whole calls: 2400 samples at 32 per call give 75 dry calls, and a
    // remainder of 10 still keeps a full call dry. Returning here also holds the fade at its
    // start.
    if (_warmup_left >= 1)
    {
        _warmup_left -= n;
        std::copy (dry_l, dry_l + n, left);
        std::copy (dry_r, dry_r + n, right);
        return;
    }

    if (wet_ramp.is_ramping() || _fade.is_ramping())
    {
        for (int i = 0; i < n; ++i)
        {
            // The two ramps multiply: Wet at 0.5 with the fade halfway gives 0.25 diffused and
            // 0.75 dry.
            const float g = wet_ramp.next() * _fade.next();
            left[i] = left[i] * g + dry_l[i] * (1.0f - g);
            right[i] = right[i] * g + dry_r[i] * (1.0f - g);
        }
        return;
    }

    const float g = wet_ramp.current * _fade.current;
    for (int i = 0; i < n; ++i)
    {
        left[i] = left[i] * g + dry_l[i] * (1.0f - g);
        right[i] = right[i] * g + dry_r[i] * (1.0f - g);
    }
}

} // namespace tlvn
