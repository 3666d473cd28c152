/*
 * Drives a channel equaliser with a fixed layout of low shelf, bell and high shelf, in place. The
 * sample-rate call sets the frequencies and switches, and each process call then changes only the
 * three gains.
 */
#include "blocks/eq_block.h"

namespace tlvn
{

BlockTypeInfo EQBlock::get_block_type_info()
{
    return { "EQ", "Eq", "EQBlock", "A simple 3-band EQ.", {}, {} };
}

juce::Array<ParamDef> EQBlock::get_float_param_defs()
{
    return {
        ParamDef ("band1", "LOW", "Low").make_pan().with_tooltip ("The gain / attenuation of low frequencies."),
        ParamDef ("band2", "MID", "Mid").make_pan().with_tooltip ("The gain / attenuation of mid frequencies."),
        ParamDef ("band3", "HIGH", "High").make_pan().with_tooltip ("The gain / attenuation of high frequencies."),
    };
}

void EQBlock::_on_new_sample_rate (double sr)
{
    _eq.set_sample_rate (sr);
    _eq.hp_on = 0.0f;
    _eq.hp_hz = 50.0f;
    _eq.ls_on = 1.0f;
    _eq.ls_hz = 200.0f;
    // This gain is only a placeholder, as _process overwrites it before any audio runs.
    _eq.ls_db = 1.0f;
    _eq.bell1_on = 1.0f;
    _eq.bell1_hz = 500.0f;
    _eq.bell2_on = 0.0f;
    _eq.hs_on = 1.0f;
    _eq.hs_hz = 2000.0f;
}

void EQBlock::_process (StereoBuffer& buffer, int n)
{
    // A knob value of 0.5 gives 12 dB here but 6 dB on the other two bands.
    _eq.ls_db = 24.0f * get_modulated_value (band1);
    _eq.bell1_db = 12.0f * get_modulated_value (band2);
    _eq.hs_db = 12.0f * get_modulated_value (band3);
    _eq.process (buffer, buffer, n);
    // The trim applies even with flat knobs, lowering the level by about 0.9 dB.
    for (int i = 0; i < n; ++i)
    {
        buffer.left()[i] *= output_gain;
        buffer.right()[i] *= output_gain;
    }
}

} // namespace tlvn
