#include "blocks/comb_filter_block.h"

#include "dsp/equalisers.h"
#include "dsp/recovery.h"

#include <cmath>

namespace tlvn
{

BlockTypeInfo CombFilterBlock::get_block_type_info()
{
    return { "COMB", "COMB", "CombFil", "Comb filter.", { "Mode" }, {} };
}

juce::Array<ParamDef> CombFilterBlock::get_float_param_defs()
{
    return {
        ParamDef ("Amt", "AMT", "AMT")
            .with_range (0.0f, 1.0f)
            .with_default_01 (0.5f)
            .with_tooltip ("The amount of comb-filtered signal."),
        ParamDef ("Pitch", "PITCH", "Reso")
            .make_pan()
            .with_range (-24.0f, 24.0f)
            .with_decimals (1)
            .with_tooltip ("You can transpose the comb filter higher or lower than the played note."),
        ParamDef ("FB", "FB", "Feedback")
            .make_pan()
            .with_tooltip ("The bi-polar feedback of the comb-filter. Center position is neutral."),
        ParamDef ("Harm", "HARM", "Harm")
            .make_pan()
            .with_range (20.0f, 20000.0f)
            .with_centre (1000.0f)
            .with_tooltip ("Adds inharmonicity to the comb filter."),
        ParamDef ("Mode", "MODE", "Mode").as_choice ({ "CLASSIC", "PHYSIS" }, 0),
        ParamDef ("Damp", "DAMP", "Damp")
            .with_range (20.0f, 22000.0f)
            .with_default_01 (0.0f)
            .with_centre (21000.0f)
            .with_tooltip ("This damps the resonances in the feedbackloop."),
    };
}

float CombFilterBlock::tuned_hz (float note, float pitch) noexcept
{
    const float f = note * std::exp2 (pitch * 0.083333336f);
    // Not a number (a broken pitch) stays so: the comb then keeps its tuning.
    return std::isnan (f) ? f : std::clamp (f, CombFilter::min_freq, CombFilter::max_freq);
}

double CombFilterBlock::damping_hz (float damp, double rate) noexcept
{
    const double fc = 22020.0 - (double) damp;
    const double top = (double) 0.49f * rate;
    if (! (fc >= 20.0))
        return 20.0;
    return std::min (fc, top);
}

float CombFilterBlock::physis_out (float x) noexcept
{
    const float y = 4.0f * x;
    if (y > 1.0f)
        return 1.0f + 0.4f * std::tanh (y - 1.0f);
    if (y < -1.0f)
        return -1.0f - 0.4f * std::tanh (-y - 1.0f);
    return y;
}

void CombFilterBlock::_init()
{
    dry = std::make_shared<StereoBuffer> (max_chunk);
    for (auto& comb : combs)
        comb.filter2_on = true;
    in_effect_chain = _uid.startsWith ("fx");
    // Each pitch call tunes the combs on the pitch parameter's current value as well.
    _hears_every_pitch = true;
}

void CombFilterBlock::clear_combs() noexcept
{
    for (auto& comb : combs)
    {
        comb.reset();
        comb.current_delay = comb.target_delay = -1.0;
        comb.frequency = -1.0f;
    }
}

void CombFilterBlock::_reset_audio()
{
    clear_combs();
    wet.jump_next = true;
}

void CombFilterBlock::_on_new_sample_rate (double rate)
{
    for (auto& comb : combs)
        comb.set_sample_rate (rate);
    wet.set_sample_rate (rate);
    sample_rate = rate;
    _reset_audio();
}

void CombFilterBlock::tune (float note) noexcept
{
    const float f = tuned_hz (note, get_modulated_value (pitch_param));
    for (auto& comb : combs)
        comb.set_freq (f); // jumps when the comb's tuning is unset, glides otherwise
}

void CombFilterBlock::_update_pitch (float hz)
{
    note_hz = hz;
    tune (hz);
}

void CombFilterBlock::set_loop_filters (float harm, float damp) noexcept
{
    for (auto& comb : combs)
    {
        // The dispersion allpass at Harm Hz (Q 0.2), the damping lowpass below it.
        comb.filter1.set_allpass (harm, 4.999999925494195f, comb.sample_rate);
        comb.filter1_freq = harm;
        EqCoefficients::butterworth_lowpass (comb.filter2, damping_hz (damp, comb.sample_rate), comb.sample_rate);
    }
}

void CombFilterBlock::_on_note_on (float hz)
{
    clear_combs();
    // The loop is complete before the comb is tuned, so the note starts on its pitch instead of
    // gliding there from a loop without its filters.
    if (_param_ramps.size() > (size_t) damp_param)
    {
        auto& damp_ramp = _param_ramps[(size_t) damp_param];
        damp_ramp.set_value (get_modulated_value (damp_param));
        damp_ramp.jump_next = false;
        set_loop_filters (get_modulated_value (harm_param), damp_ramp.current);
    }
    tune (hz);
    const float fb = get_modulated_value (fb_param);
    for (auto& comb : combs)
        comb.set_fb (fb, true);
}

void CombFilterBlock::_process (StereoBuffer& buffer, int n)
{
    if (dry == nullptr || _param_ramps.size() <= (size_t) damp_param)
        return;
    if (n > max_chunk)
    {
        // The chain never sends more; anyone else's long call runs as the chain's pieces would.
        for_each_piece (buffer, n, [this] (StereoBuffer& piece, int length) { _process (piece, length); });
        return;
    }

    // 2. Feedback, smoothed by the comb.
    const float fb = get_modulated_value (fb_param);
    for (auto& comb : combs)
        comb.set_fb (fb, false);

    // 3, 4. The loop filters, damping through the framework's smoother.
    auto& damp_ramp = _param_ramps[(size_t) damp_param];
    damp_ramp.set_target (get_modulated_value (damp_param));
    const float damp = damp_ramp.next();
    damp_ramp.skip (n);
    set_loop_filters (get_modulated_value (harm_param), damp);

    // 1, 5. Pitch may be modulated; the effect chain has no note. Tuned after the loop filters,
    // since the comb tunes its whole loop: a tuning that jumps lands on the pitch at once.
    _update_pitch (in_effect_chain ? effect_chain_hz : note_hz);

    // 6, 7. The mix: a dry copy only while one is needed.
    const float amt = get_modulated_value (amt_param);
    wet.set_target (amt);
    const bool mix = wet.is_ramping() || wet.current != 1.0f;
    float* left = buffer.left();
    float* right = buffer.right();
    if (mix)
    {
        std::copy (left, left + n, dry->left());
        std::copy (right, right + n, dry->right());
    }

    // 8-10. Mode and the physical loop's gain.
    const bool physis = get_int_value (mode_param) == 1;
    if (physis && n > 0)
    {
        juce::FloatVectorOperations::multiply (left, 0.25f, n);
        juce::FloatVectorOperations::multiply (right, 0.25f, n);
    }
    const float loop_gain = 0.9f + 0.1f * std::clamp (amt + 0.3f, 0.1f, 0.9f);
    for (auto& comb : combs)
    {
        comb.physical = physis;
        comb.loop_gain = loop_gain;
    }

    // 11, 12.
    combs[0].process (left, n);
    combs[1].process (right, n);
    if (physis)
    {
        for (int i = 0; i < n; ++i)
        {
            left[i] = physis_out (left[i]);
            right[i] = physis_out (right[i]);
        }
    }

    // 13.
    if (mix)
    {
        for (int i = 0; i < n; ++i)
        {
            const float a = wet.next();
            left[i] = dry->left()[i] * (1.0f - a) + left[i] * a;
            right[i] = dry->right()[i] * (1.0f - a) + right[i] * a;
        }
    }

    // Broken input reaches the output through the dry path; the combs recover by themselves.
    Recovery::silence_if_broken (left, right, n);
}

} // namespace tlvn
