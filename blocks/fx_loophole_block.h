#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/holder_pattern.h"
#include "dsp/micro_looper.h"

namespace tlvn
{

/** The effect chain's micro-looper: six looper lines per channel cut the signal into short
    looped slices with fades, pauses and feedback, forward or reversed, mixed with the dry
    signal. Density sets slice and pause lengths, Decay how long loops repeat. The looper (several
    megabytes of lines) exists only while the block is inserted. */
class FxLoophole : public VoiceBlock
{
public:
    using VoiceBlock::VoiceBlock;

    enum Row
    {
        dense,
        decay,
        wet,
        reverse // non-float
    };

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "LoopholeWidget"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }
    float get_tail_length_in_s() const override { return 120.0f; }

    void _before_insert() override;
    void _after_remove() override { _looper.withdraw(); }
    void _on_new_sample_rate (double sr) override;
    void _reset_audio() override;
    void _process (StereoBuffer& buffer, int n) override;

    /** Any thread, without locks (for the grid display): one entry per left-channel line, the
        column (of `columns`) where the line stands in the playing part of its slice, right to
        left for a reversed slice; -1 (or `columns`) for a line outside it. Empty without a
        looper. A position may be one audio call old. */
    juce::Array<int> get_positions (int columns) const;

    InsertedMemory<MicroLooper> _looper;

private:
    double _known_rate = -1.0;
};

} // namespace tlvn
