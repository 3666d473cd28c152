#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "dsp/linear_ramp.h"

namespace tlvn
{

/** Level, balance and stereo width: a 5 ms gain ramp of its own, pan and width through the
    block's 20 ms parameter smoothers. */
class GainBlock : public VoiceBlock
{
public:
    using VoiceBlock::VoiceBlock;

    enum Row
    {
        gain,
        pan,
        wide
    };

    static constexpr float gain_ramp_seconds = 0.005f;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    /** The linear gain of a level in dB: exactly 0 at -100 dB and below. */
    static float linear_gain (float db) noexcept { return db > -100.0f ? std::pow (10.0f, db * 0.05f) : 0.0f; }

    juce::String get_layout_id() override { return "GenericBlockWidget_3"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    void _on_new_sample_rate (double sr) override;
    void _reset_audio() override;
    void _process (StereoBuffer& buffer, int n) override;

    /** Gain and pan start at their settings without a ramp; the width glides on. */
    void _on_note_on (float) override;

    LinearRamp _gain_smoother;
};

} // namespace tlvn
