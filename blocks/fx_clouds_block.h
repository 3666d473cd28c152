#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/holder_pattern.h"

namespace tlvn
{

/** The effect chain's large algorithmic reverb. Its tens of megabytes exist only while the block
    is inserted: built at insertion, dropped after removal, so a re-insert starts without a tail. */
class FxCloudsBlock : public VoiceBlock
{
public:
    using VoiceBlock::VoiceBlock;

    enum Row
    {
        size,
        space,
        early,
        lush,
        wet
    };

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "GenericFxBlockWidget"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }
    float get_tail_length_in_s() const override { return 120.0f; }

    void _before_insert() override;
    void _after_remove() override { _holder.remove(); }
    void _on_new_sample_rate (double sr) override { _holder.on_new_sample_rate (sr); }
    void _reset_audio() override { _holder.reset_audio(); }
    void _process (StereoBuffer& buffer, int n) override { _holder.process (buffer, n); }

    /** Published only while inserted; the reverb lives inside it. */
    InsertedHolder _holder;
};

} // namespace tlvn
