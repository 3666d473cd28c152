/*
 * Runs one crusher per channel in place, so left and right keep separate filter and ramp state
 * while sharing the same settings. Each call reads the three modulated values once and hands them
 * to both crushers before either channel is processed.
 */
#include "blocks/crush_block.h"

namespace tlvn
{

BlockTypeInfo CrushBlock::get_block_type_info()
{
    return { "CRUSH", "Crush", "CrushBlock", "Bitcrusher on amplitude or phase of the signal.", {}, {} };
}

juce::Array<ParamDef> CrushBlock::get_float_param_defs()
{
    return {
        ParamDef ("Wet", "WET", "Wet").with_default_01 (0.5f).with_tooltip ("The dry/wet of the CRUSH effect."),
        ParamDef ("Amplitude", "AMP", "Amplitude")
            .with_range (0.0f, 1.0f)
            .with_centre (0.97f)
            .with_tooltip ("Normal bit-crushing (of the amplitude) - bitcrushing as you know it."),
        ParamDef ("Phase", "PHASE", "Phase")
            .with_range (0.0f, 1.0f)
            .with_centre (0.97f)
            .with_tooltip ("Bit-crushing the phase of the signal."),
    };
}

void CrushBlock::_on_new_sample_rate (double sr)
{
    for (auto* c : { &_crush_l, &_crush_r })
        c->set_sample_rate (sr);
}

void CrushBlock::_reset_audio()
{
    for (auto* c : { &_crush_l, &_crush_r })
    {
        c->network.clear();
        c->dc_filter.clear();
        // Without the jump, the start of a new note would glide from the wet level left by the
        // previous one.
        c->wet_ramp.jump_next = true;
    }
}

void CrushBlock::_process (StereoBuffer& buffer, int n)
{
    const float amount = get_modulated_value (amplitude);
    const float phase_amount = get_modulated_value (phase);
    const float wet_amount = get_modulated_value (wet);
    for (auto* c : { &_crush_l, &_crush_r })
    {
        // Amplitude and phase are assigned directly and hold for the whole call; only the wet
        // amount is set as a ramp target.
        c->amplitude_amount = amount;
        c->phase_amount = phase_amount;
        c->wet_ramp.set_target (wet_amount);
    }
    _crush_l.process (buffer.left(), n);
    _crush_r.process (buffer.right(), n);
}

} // namespace tlvn
