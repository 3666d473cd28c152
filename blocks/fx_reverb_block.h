#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/holder_pattern.h"

namespace tlvn
{

/** The effect chain's plain reverb: the framework reverb with width, damping, size and wet,
    its output at a fixed 0.7. */
class FxReverbBlock : public HolderBlock
{
public:
    using HolderBlock::HolderBlock;

    enum Row
    {
        width,
        damp,
        size,
        wet
    };

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "GenericFxBlockWidget3"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    float get_tail_length_in_s() const override { return 120.0f; }

    void _init() override;
};

} // namespace tlvn
