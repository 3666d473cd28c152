#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/holder_pattern.h"

namespace tlvn
{

/** The effect chain's six-stage stereo phaser: rate, depth, feedback, centre frequency and wet. */
class FxPhaserBlock : public HolderBlock
{
public:
    using HolderBlock::HolderBlock;

    enum Row
    {
        rate,
        depth,
        feedback,
        freq,
        wet
    };

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "GenericFxBlockWidget"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }

    void _init() override;
};

} // namespace tlvn
