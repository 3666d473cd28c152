#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/holder_pattern.h"

namespace tlvn
{

/** The effect chain's ensemble chorus of up to 20 lines: rate, depth, feedback, thickness and wet. */
class FxChorusBlock : public HolderBlock
{
public:
    using HolderBlock::HolderBlock;

    enum Row
    {
        rate,
        depth,
        feedback,
        thick,
        wet
    };

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "GenericFxBlockWidget"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }

    void _init() override;
};

} // namespace tlvn
