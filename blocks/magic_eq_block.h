#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "dsp/equalisers.h"

namespace tlvn
{

/** The corrective equaliser: un-rumble, un-mud, warmth, presence and air, the same amounts on
    both channels. */
class MagicEqBlock : public VoiceBlock
{
public:
    using VoiceBlock::VoiceBlock;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "SmartEQWidget"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    void _on_new_sample_rate (double sr) override;
    /** Filters cleared; the next amounts are taken at once. A note start does the same. */
    void _reset_audio() override;
    void _on_note_on (float) override { _reset_audio(); }
    void _process (StereoBuffer& buffer, int n) override;

    SmartEQ _eq_left, _eq_right;
};

} // namespace tlvn
