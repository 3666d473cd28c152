#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "dsp/moog_filter.h"

namespace tlvn
{

/** The filter chain's multimode filter ("MULTI MODE FILTER"): two four-pole ladders per
    channel, one of eight responses for all four, used singly, in parallel or in series, the
    second tuned away from the first by Offset semitones. The ladders smooth cutoff and
    resonance themselves, per sample over 10 ms. */
class MmFilterBlock : public VoiceBlock
{
public:
    enum Param
    {
        cutoff_param,
        reso_param,
        track_param,
        offset_param,
        mode_param,    // non-float
        routing_param, // non-float
    };

    enum Routing
    {
        single,
        parallel,
        serial
    };

    static constexpr float neutral_pitch = 260.0f;
    static constexpr float min_cutoff = 25.0f;
    static constexpr float max_cutoff = 20500.0f;
    static constexpr float smoothing_seconds = 0.01f;

    using VoiceBlock::VoiceBlock;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "MultiModeFilter"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    void _init() override;
    void _reset_audio() override;
    void _on_new_sample_rate (double rate) override;
    void _process (StereoBuffer& buffer, int n) override;
    void _on_note_on (float hz) override;
    void _update_pitch (float hz) override { pitch = hz; }

    /** The ladder's mode number for a Mode index ("LP 12", "LP 24", "HP 12", "HP 24", "BP 12",
        "BP 24", "NOTCH12", "NOTCH24"). */
    static int mode_number_for (int mode_index) noexcept;

    /** The first and the second filters' cutoffs: cutoff × (p / 260)^track, p being the pitch
        or 260 Hz when the pitch is outside 20 Hz .. 0.499 × rate or no number; the second one
        moved by `offset` semitones; each limited to 25..20500 Hz. */
    struct Cutoffs
    {
        float first;
        float second;
    };
    static Cutoffs cutoffs_for (float pitch_hz, double rate, float track, float cutoff_hz, float offset) noexcept;

    /** Left first, right first, left second, right second. */
    MoogFilter ladders[4];
    float pitch = -1.0f;
    double block_rate = -1.0;
    float scratch[2][max_chunk] {};
    int last_mode = -1;

private:
    void apply_mode() noexcept;
    void run (MoogFilter& f, float* x, int n) noexcept;
};

} // namespace tlvn
