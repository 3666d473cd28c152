#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "dsp/comb_filter.h"

#include <memory>

namespace tlvn
{

/** A comb filter per channel tuned to the played note ("COMB"), transposed by Pitch, with a
    second-order allpass in its loop that detunes the partials (Harm) and a lowpass that damps
    the high resonances (Damp), mixed with the dry signal by Amt. CLASSIC is the plain comb with
    shaped feedback; PHYSIS the comb's physical loop, fed a quarter of the input and soft-clipped
    within ±1.4 after four times the gain. In the effect chain, where no note plays, it is tuned
    to 100 Hz. */
class CombFilterBlock : public VoiceBlock
{
public:
    enum Param
    {
        amt_param,
        pitch_param,
        fb_param,
        harm_param,
        damp_param,
        mode_param, // non-float: 0 CLASSIC, 1 PHYSIS
    };

    static constexpr float effect_chain_hz = 100.0f;

    using VoiceBlock::VoiceBlock;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "CombBlock"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    void _init() override;
    void _reset_audio() override;
    void _on_new_sample_rate (double rate) override;
    void _process (StereoBuffer& buffer, int n) override;
    void _on_note_on (float hz) override;
    void _update_pitch (float hz) override;

    /** note × 2^(pitch / 12), within the comb's 25..10000 Hz. */
    static float tuned_hz (float note_hz, float pitch_semitones) noexcept;

    /** The damping lowpass's cutoff: 22020 − damp, within 20 Hz .. 0.49 × rate. */
    static double damping_hz (float damp, double rate) noexcept;

    /** PHYSIS's output stage for a comb sample x: y = 4x, unchanged within ±1, beyond that
        approaching ±1.4 along a tanh, continuous at ±1. */
    static float physis_out (float x) noexcept;

    CombFilter combs[2]; // left, right
    std::shared_ptr<StereoBuffer> dry;
    LinearRamp wet { 0.02f, true };
    double sample_rate = -1.0;
    bool in_effect_chain = false;
    float note_hz = -1.0f;

private:
    /** Clears both combs and forgets their tuning, so the next one jumps. */
    void clear_combs() noexcept;
    void tune (float note) noexcept;
    void set_loop_filters (float harm, float damp) noexcept;
};

} // namespace tlvn
