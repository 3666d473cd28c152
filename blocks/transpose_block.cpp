/*
 * Supplies the static description of the transposition block: its identity and the definitions of
 * its six parameters, with no processing of its own.
 */
#include "blocks/transpose_block.h"

namespace tlvn
{

BlockTypeInfo TransposeBlock::get_block_type_info()
{
    return { "TRANS", "Trans", "TransposeBlock", "Transpose and tune.", { "is_fixed", "is_trans_q" }, {} };
}

juce::Array<ParamDef> TransposeBlock::get_float_param_defs()
{
    // Symmetric, linear ranges centred on 0, which is where they start.
    const auto shift = [] (const char* id, const char* short_name, const char* daw_name, float range) {
        // The default is normalised, so 0.5 is the middle of the range: for Trans, -24 to 24, that
        // is 0 semitones.
        return ParamDef (id, short_name, daw_name).with_range (-range, range).with_centre (0.0f).with_default_01 (0.5f).as_bipolar();
    };
    const juce::StringArray off_on { "OFF", "ON" };
    // This order is not that of Param: fixed_pitch comes last here but has position 3 there,
    // because a block's float parameters are stored ahead of its switches.
    return {
        shift ("Trans", "TRANS", "Trans", 24.0f).with_decimals (0).with_tooltip ("The transposition in semi-tones."),
        shift ("Tune", "TUNE", "Tune", 100.0f).with_decimals (1).with_tooltip ("The detune in cents."),
        shift ("Oct", "OCT", "Oct", 3.0f).with_decimals (0).with_tooltip ("The transposition in octaves."),
        ParamDef ("is_fixed", "IS FIXED", "Fixed on")
            .as_choice (off_on, 0)
            .with_tooltip ("If active the sounding pitch is fixed across the entire note range."),
        ParamDef ("is_trans_q", "QUANT", "Quantized")
            .as_choice (off_on, 1)
            .with_tooltip ("If active the transposition in semitones uses only integer values."),
        shift ("fixed_pitch", "FIX", "Fixed Pitch", 59.0f).with_tooltip ("The pitch in case of fixed note. Click to change."),
    };
}

} // namespace tlvn
