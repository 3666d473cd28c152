#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "dsp/equalisers.h"

namespace tlvn
{

/** A three-band tone control: low shelf at 200 Hz (±24 dB), peak at 500 Hz and high shelf at
    2 kHz (±12 dB each), followed by a fixed 0.9. */
class EQBlock : public VoiceBlock
{
public:
    using VoiceBlock::VoiceBlock;

    enum Row
    {
        band1,
        band2,
        band3
    };

    static constexpr float output_gain = 0.9f;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "EQWidget"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    /** The equaliser's rate, then the fixed band layout again. */
    void _on_new_sample_rate (double sr) override;
    void _reset_audio() override { _eq.reset(); }
    void _on_note_on (float) override { _eq.reset(); }
    void _process (StereoBuffer& buffer, int n) override;

    ChannelEQ _eq;
};

} // namespace tlvn
