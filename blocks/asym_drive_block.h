#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"

namespace tlvn
{

/** The per-voice asymmetric distortion: an offset before a tanh-like curve makes the half-waves
    saturate differently; a 10 Hz high-pass removes the DC this leaves and a quadratic clip ends. */
class AsymDriveBlock : public VoiceBlock
{
public:
    using VoiceBlock::VoiceBlock;

    enum Row
    {
        drive,
        asym
    };

    /** Second-order Butterworth high-pass in transposed direct form II, clipped at its output. */
    struct DcFilter
    {
        float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
        float s1 = 0, s2 = 0;
        double sample_rate = -1.0;
        float cutoff = 10.0f;
        bool clip_output = true;

        void set_sample_rate (double sr) noexcept;
        void process (float* x, int n) noexcept;
    };

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "GenericBlockWidget_2"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    void _on_new_sample_rate (double sr) override;
    /** Drive and asymmetry jump to their next values; the filters keep their states. */
    void _reset_audio() override;
    void _on_note_on (float) override { _reset_audio(); }
    void _process (StereoBuffer& buffer, int n) override;

    /** The clip after the filter: ±1 beyond ±2/3, slope 3 at 0. */
    static float clip (float y) noexcept;

    DcFilter _dc_filter_left, _dc_filter_right;
};

} // namespace tlvn
