#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "dsp/compressors.h"

namespace tlvn
{

/** A colouring compressor of up to three bands (split at 400 Hz and 4 kHz), each compressed
    downward or, for a negative amount, upward, summed, soft-clipped and mixed with the dry
    signal. The band amounts glide over 50 ms in steps of one call. */
class MultiBandCompressorBlock : public VoiceBlock
{
public:
    using VoiceBlock::VoiceBlock;

    /** Indexes in the live list: the float rows, then the two switches. */
    enum Param
    {
        band1,
        band2,
        band3,
        wet,
        use_low,
        use_high
    };

    static constexpr float band_ramp_seconds = 0.05f;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "MBCWidget"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    void _on_new_sample_rate (double sr) override;
    /** Crossovers and envelopes cleared; amounts and wet jump to their next values. A note
        start does the same. */
    void _reset_audio() override;
    void _on_note_on (float) override { _reset_audio(); }
    void _process (StereoBuffer& buffer, int n) override;

    /** True when the switch's ranged value, cut to a whole number, is 1. */
    bool is_switch_on (int index) const noexcept;

    MultiBandCompressor _mbc;
    StereoBuffer _dry { max_chunk };
};

} // namespace tlvn
