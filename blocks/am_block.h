#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "dsp/modulator_parts.h"
#include "dsp/oversampling.h"

namespace tlvn
{

/** Amplitude modulation by a sine that follows the note ("AM"): Ratio sets it in octaves
    (fractions crossfade two neighbouring octaves), Inharm detunes it by octaves, Flux adds up to
    ±100 Hz. The gain a(1 + m) − 1 runs at four times the chain's rate on the two-sample sum of
    the DC-blocked input, scaled by 5/12, and a 10 Hz high-pass ends it. Amt 0 is the input
    inverted, not silence; Amt 1 is plain ring modulation. The modulator keeps its phase across
    notes. */
class AMBlock : public VoiceBlock
{
public:
    enum Param
    {
        amt_param,
        ratio_param,
        inharm_param,
        flux_param,
    };

    static constexpr double highpass_hz = 10.0;
    static constexpr int oversampling_exponent = 2; // 4×
    static constexpr float output_scale = 0.41666666f;

    AMBlock (juce::String uid, juce::String iid, juce::String tid, juce::String name, juce::String short_name,
             int instance, int sort_order, juce::String description, Voice* voice, juce::String on_param_id,
             const juce::StringArray& float_param_ids, const juce::StringArray& other_param_ids, BlockModel* model);

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "GenericBlockWidget_3"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    void _reset_audio() override;
    void _on_new_sample_rate (double rate) override;
    /** At most 32 samples per call, as the chain sends them; a longer call is cut into pieces. */
    void _process (StereoBuffer& buffer, int n) override;
    void _on_note_on (float hz) override { pitch = hz; }
    void _update_pitch (float hz) override { pitch = hz; }

    StereoDcBlocker dc;
    StereoHighpass highpass;
    OverSampler oversamplers[2];
    TwoSampleSum sums[2];
    OctavedSineGen modulator;
    LinearRamp amount { ramp_seconds, true };
    float pitch = 0.0f;

private:
    void process_piece (StereoBuffer& buffer, int n) noexcept;
    void clear_memories() noexcept;
};

} // namespace tlvn
