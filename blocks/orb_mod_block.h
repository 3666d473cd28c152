#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "dsp/modulator_parts.h"
#include "dsp/quadrature_network.h"

namespace tlvn
{

/** Orbit modulation ("ORBIT"): each channel's analytic signal (a 90-degree allpass pair) is a
    point circling in the plane; its unit phasor plus 2 × Char × a modulator's vector is
    normalised, and the imaginary part, scaled back by the input's envelope, is the output. The
    modulator follows the note: "PARABEL" swings over the upper half circle (s, √(1 − s²)),
    "CIRCLE" is the analytic pair of the octave sine, "ELLIPSE" a quadrature oscillator (there
    Inharm adds hertz, not octaves, and the frequency is held within 20..20000 Hz). A 10 Hz
    high-pass ends it. Notes do not restart the modulators, and a reset keeps the allpass
    memories. */
class OrbModBlock : public VoiceBlock
{
public:
    enum Param
    {
        amt_param,
        ratio_param,
        flux_param,
        inharm_param,
        mode_param, // non-float: read as an index, unsmoothed
    };

    enum Mode
    {
        parabel,
        circle,
        ellipse,
    };

    static constexpr double highpass_hz = 10.0;

    using VoiceBlock::VoiceBlock;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "ThreePlusOne"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    void _reset_audio() override;
    void _on_new_sample_rate (double rate) override;
    void _process (StereoBuffer& buffer, int n) override;
    void _on_note_on (float hz) override { pitch = hz; }
    void _update_pitch (float hz) override { pitch = hz; }

    /** The orbit of one sample: the input's analytic pair (re, im), the modulator's vector
        (qx, qy) and Char give the output. A silent input gives 0; a sum of length 0 is divided
        by 1. */
    static float orbit (float re, float im, float qx, float qy, float character) noexcept;

    StereoDcBlocker dc;
    StereoHighpass highpass;
    QuadratureNetwork inputs[2];  // left, right
    QuadratureNetwork sine_pair;  // the octave sine's analytic pair, for "CIRCLE"
    OctavedSineGen modulator;     // "PARABEL" and "CIRCLE"
    QuadratureOsc osc;            // "ELLIPSE"
    bool circle_mode = false;
    bool not_ellipse = true;
    float character = 0.0f;
    float pitch = 0.0f;

private:
    void process_piece (StereoBuffer& buffer, int n) noexcept;
    void clear_memories() noexcept;
};

} // namespace tlvn
