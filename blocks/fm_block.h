#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "dsp/modulator_parts.h"

namespace tlvn
{

/** Frequency modulation of a free-running sine by the signal ("FM"): each output sample is the
    cosine of Amt × input plus the sine's phase, crossfaded with the dry input (dry gain
    max(0, 1 − Amt)), then a 20 Hz high-pass. The sine runs at the LFO knob's frequency whatever
    the note; Spread shifts the right channel's phase. */
class FMBlock : public VoiceBlock
{
public:
    enum Param
    {
        amt_param,
        freq_param,
        spread_param,
    };

    static constexpr double highpass_hz = 20.0;

    using VoiceBlock::VoiceBlock;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "GenericBlockWidget_3"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    void _reset_audio() override;
    void _on_new_sample_rate (double rate) override;
    void _process (StereoBuffer& buffer, int n) override;
    /** The sine restarts at phase 0 and the knobs jump to their values; the pitch is not used. */
    void _on_note_on (float) override { _reset_audio(); }
    void _update_pitch (float) override {}

    float phase = 0.0f; // cycles; grows during a call and loses its whole turns after it
    float increment = 0.0f;
    StereoHighpass highpass;

private:
    void process_piece (StereoBuffer& buffer, int n) noexcept;
};

} // namespace tlvn
