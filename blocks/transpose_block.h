#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"

namespace tlvn
{

/** The oscillator chain's transposition: semitones, cents, octaves, quantising and a fixed
    pitch. It touches no audio; the voice reads its six parameters by their host ids
    ("osc1_TransposeBlock_Trans", ...) each time it works out the oscillator's pitch, while the
    block is in the strip and switched on. One instance per voice, always at the top of the
    strip. */
class TransposeBlock : public VoiceBlock
{
public:
    using VoiceBlock::VoiceBlock;

    /** Positions in the block's parameter list: the float rows, then the two switches. */
    enum Param
    {
        trans,
        tune,
        oct,
        fixed_pitch,
        is_fixed,
        is_trans_q
    };

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "TransposeBlockWidget"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }
};

} // namespace tlvn
