#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "dsp/biquad.h"
#include "dsp/linear_ramp.h"

#include <array>
#include <vector>

namespace tlvn
{

/** A two-line stereo ensemble chorus in the manner of early-1980s polysynth choruses, with its
    three modes: a soft-saturating input stage, two delay lines swept by one shared triangle
    oscillator with interpolated reads, fixed filters and a smoothed dry/wet mix. The mode is
    read once per call, unmodulated; a mode change keeps the oscillator's position and
    direction. Every note start (in a voice chain) begins from empty lines. */
class Ens60ChorusBlock : public VoiceBlock
{
public:
    using VoiceBlock::VoiceBlock;

    enum Row
    {
        wet,
        mode // non-float
    };

    /** A mode's line delays in milliseconds and its oscillator step per second; line 2 runs
        opposite to line 1 unless `together`. */
    struct ModeSettings
    {
        float centre1_ms, centre2_ms, depth1_ms, depth2_ms;
        float rate;
        bool together;
    };
    static constexpr std::array<ModeSettings, 3> modes { {
        { 3.345f, 3.455f, 1.805f, 1.945f, 2.052f, false },
        { 3.345f, 3.455f, 1.805f, 1.945f, 3.452f, false },
        { 3.39f, 3.565f, 0.17f, 0.185f, 35.0f, true },
    } };

    /** The input stage: bounded by ±1.86203 however loud, about 1.117 for small signals. */
    static float input_stage (float x) noexcept { return std::tanh (0.6f * x) * 1.86203f; }

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "Ens60ChorusWidget"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    void _on_new_sample_rate (double sr) override;
    void _reset_audio() override;
    void _on_note_on (float) override { _reset_audio(); }
    void _process (StereoBuffer& buffer, int n) override;

    struct Line
    {
        std::vector<float> buffer = std::vector<float> (4, 0.0f);
        int mask = 3;
        int write = 0;
        float delay = -1.0f; // the last delay used, in samples, and its parts
        int whole = 0;
        float frac = 0.0f;

        /** The line read d + 1 samples back, linearly interpolated. */
        float read (float d) noexcept;
    };

    std::array<Line, 2> _lines;
    float _lfo_value = 0.0f;
    float _lfo_step = -1.0f;
    int _mode = -1;
    bool _mode_stale = true;
    float _centre1 = 0.0f, _centre2 = 0.0f, _depth1 = 0.0f, _depth2 = 0.0f;
    LinearRamp _wet { 0.02f, true };
    std::array<Biquad, 2> _input_lp, _peak, _output_lp; // left, right
    double _sample_rate = -1.0;

private:
    void apply_mode (int m) noexcept;
    void process_piece (float* left, float* right, int n) noexcept;
};

} // namespace tlvn
