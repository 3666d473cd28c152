#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "dsp/diffusers.h"
#include "dsp/linear_ramp.h"

#include <memory>

namespace tlvn
{

/** Short modulated all-pass chains per channel mixed with the dry signal; high Sugar turns it
    into a cloud of detuned copies. After every reset 50 ms pass dry while the chains fill, then
    the effect fades in over 0.2 s. */
class DiffusorBlock : public VoiceBlock
{
public:
    using VoiceBlock::VoiceBlock;

    enum Row
    {
        wet,
        sugar
    };

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "GenericBlockWidget_2"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    void _init() override;
    void _on_new_sample_rate (double sr) override;
    void _reset_audio() override;
    void _on_note_on (float) override { _reset_audio(); }
    void _process (StereoBuffer& buffer, int n) override;

    std::shared_ptr<StereoDiffuser> _diffuser;
    std::shared_ptr<StereoBuffer> _dry;
    float _time_base = -1.0f;
    LinearRamp _fade;
    int _warmup_left = 0;
    int _warmup_length = 0;
};

} // namespace tlvn
