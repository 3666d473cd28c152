#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "dsp/modulator_parts.h"

namespace tlvn
{

/** Ring modulation by a sine that follows the note ("RM"): 2^Ratio × pitch plus Flux's offset,
    held within 20..20000 Hz. "RING" crossfades from the dry signal (Amt 0) to plain ring
    modulation (Amt 1); "BELL" turns the sine into bursts at its peaks, exp(15 a (c − 1)). The
    product runs on the two-sample sum of the DC-blocked input, scaled by 5/12, and a 10 Hz
    high-pass ends it. Every note restarts the sine at its peak. */
class RMBlock : public VoiceBlock
{
public:
    enum Param
    {
        amt_param,
        ratio_param,
        flux_param,
        mode_param, // non-float: read as an index, unsmoothed
    };

    enum Mode
    {
        ring,
        bell,
    };

    static constexpr double highpass_hz = 10.0;
    static constexpr float output_scale = 0.41666666f;

    using VoiceBlock::VoiceBlock;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "ThreePlusOne"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    void _reset_audio() override;
    void _on_new_sample_rate (double rate) override;
    void _process (StereoBuffer& buffer, int n) override;
    void _on_note_on (float hz) override;
    void _update_pitch (float hz) override { pitch = hz; }

    /** 2^ratio × pitch + flux_hz (before the oscillator's 20..20000 Hz hold). */
    static float modulator_hz (float pitch_hz, float ratio, float flux) noexcept;

    StereoDcBlocker dc;
    StereoHighpass highpass;
    TwoSampleSum sums[2];
    QuadratureOsc osc;
    LinearRamp amount { ramp_seconds, true };
    bool bell_mode = false;
    float pitch = 0.0f;

private:
    void process_piece (StereoBuffer& buffer, int n) noexcept;
    void clear_memories() noexcept;
};

} // namespace tlvn
