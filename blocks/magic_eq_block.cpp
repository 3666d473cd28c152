/*
 * Equalises a stereo buffer with two mono equalisers, one per channel, so each side keeps its own
 * filter state while both follow the same five amounts. A reset or a new sample rate has to reach
 * both, or the two sides would no longer match.
 */
#include "blocks/magic_eq_block.h"

namespace tlvn
{

BlockTypeInfo MagicEqBlock::get_block_type_info()
{
    return { "SMART EQ", "Smart EQ", "MagicEq", "A smart EQ for the everday tasks.", {}, {} };
}

juce::Array<ParamDef> MagicEqBlock::get_float_param_defs()
{
    // The order matters: _process reads the amounts by position, 0 for unrumble up to 4 for air,
    // and hands them on in that order.
    return {
        ParamDef ("unrumble", "UN-RUMBLE", "Un-Rumble").with_default_01 (0.5f).with_tooltip ("Removes low frequency rumble."),
        ParamDef ("unmud", "UN-MUD", "Un-mud").with_default_01 (0.4f).with_tooltip ("Reduces muddyness."),
        ParamDef ("warmth", "WARMTH", "Warmth").with_default_01 (0.7f).with_tooltip ("Adds warmth."),
        ParamDef ("presence", "PRESENCE", "Presence").with_default_01 (0.2f).with_tooltip ("Increases presence."),
        ParamDef ("air", "AIR", "Air").with_default_01 (0.6f).with_tooltip ("Increases airyness."),
    };
}

void MagicEqBlock::_on_new_sample_rate (double sr)
{
    _eq_left.set_sample_rate (sr);
    _eq_right.set_sample_rate (sr);
}

void MagicEqBlock::_reset_audio()
{
    _eq_left.reset();
    _eq_right.reset();
}

void MagicEqBlock::_process (StereoBuffer& buffer, int n)
{
    float a[5];
    for (int i = 0; i < 5; ++i)
        a[i] = get_modulated_value (i);
    for (auto* eq : { &_eq_left, &_eq_right })
        eq->set_params (a[0], a[1], a[2], a[3], a[4]);
    _eq_left.process (buffer.left(), n);
    _eq_right.process (buffer.right(), n);
}

} // namespace tlvn
