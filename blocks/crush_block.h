#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "dsp/crush.h"

namespace tlvn
{

/** The per-voice bit-crusher of amplitude and phase, one crusher per channel, wet mixed inside. */
class CrushBlock : public VoiceBlock
{
public:
    using VoiceBlock::VoiceBlock;

    enum Row
    {
        wet,
        amplitude,
        phase
    };

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "GenericBlockWidget_3"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    void _on_new_sample_rate (double sr) override;
    /** Filter states cleared, the wet jumps to its next value; a note start does the same. */
    void _reset_audio() override;
    void _on_note_on (float) override { _reset_audio(); }
    void _process (StereoBuffer& buffer, int n) override;

    Crush _crush_l, _crush_r;
};

} // namespace tlvn
