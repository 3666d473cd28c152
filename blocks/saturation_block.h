#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"

#include <array>

namespace tlvn
{

/** The per-voice waveshaper with five curves, normalised so that a full-scale input stays at full
    scale, then attenuated and mixed with the dry input. */
class SaturationBlock : public VoiceBlock
{
public:
    using VoiceBlock::VoiceBlock;

    // Indexes in the live list: the "Type" switch follows the float rows.
    enum Row
    {
        drive,
        wet,
        atten,
        type
    };

    enum Curve
    {
        subtle,
        warm,
        soft,
        strong,
        digital,
        num_curves
    };

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "SaturatorBlock"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    void _on_new_sample_rate (double sr) override;
    /** Drive, wet and attenuation jump to their next values; a note start does the same. */
    void _reset_audio() override;
    void _on_note_on (float) override { _reset_audio(); }
    void _process (StereoBuffer& buffer, int n) override;

    /** Curve c at u, clipped to ±1 beyond its bounds. */
    static float shape (int curve, float u) noexcept;
    /** The curve's pre-gain; "STRONG" uses a lower one while the drive glides. */
    static float pre_gain (int curve, bool ramping) noexcept;

    std::array<float, max_chunk> _dry_left {}, _dry_right {};
    LinearRamp _atten_smoother { ramp_seconds, true };
};

} // namespace tlvn
