#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/holder_pattern.h"
#include "dsp/grain_fx.h"

namespace tlvn
{

/** The effect chain's granular effect: records its input and replays it as overlapping grains
    with random start offsets, detuning, stereo placement and octave jumps. Only Wet and the on
    switch go through the holder's connections; Glitter, Detune, Jit and Calm become the grain
    engine's settings in every call. The engine and its ten-second recording exist only while
    the block is inserted. */
class FxGrainsBlock : public VoiceBlock
{
public:
    using VoiceBlock::VoiceBlock;

    enum Row
    {
        glitter,
        detune,
        jit,
        calm,
        wet
    };

    /** What the four sound rows ask of the grain engine, each inside the engine's range. */
    struct Settings
    {
        float transpose_st; // -12, 0 or +12
        float chance;       // octave-jump chance of every other grain, -1..1, sign = direction
        float overlap;      // grain length in grain periods
        float length_s;     // grain length
        float rate;         // grains per second, overlap / length
        float jitter_s;     // range of the random start offset
        float detune_st;    // largest random detuning
    };

    /** Glitter folds into a transpose and a jump chance (-2 all grains an octave down, -1 half
        of them, 0 none, +1 half of them up, +2 all up); Calm sets overlap and length; Jit the
        start jitter (3 s at 1); Detune the detuning in semitones. */
    static Settings settings_for (float glitter, float detune, float jit, float calm) noexcept;

    /** The engine record as the block runs it. The position stays 10 samples behind the
        recording and is set back 8 times a second, so grains read fresh input from the first
        call on (a moving scan would read the empty part of the buffer for seconds). */
    static void write_record (GrainFxImpl& engine, const Settings& s) noexcept;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "GenericFxBlockWidget"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }
    float get_tail_length_in_s() const override { return 120.0f; }

    void _before_insert() override;
    void _after_remove() override;
    void _on_new_sample_rate (double sr) override { _holder.on_new_sample_rate (sr); }
    void _reset_audio() override;
    void _process (StereoBuffer& buffer, int n) override;

    /** Both published only while inserted; the effect is the one inside the holder. */
    InsertedMemory<GrainFx> _effect;
    InsertedHolder _holder;
};

} // namespace tlvn
