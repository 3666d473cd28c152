#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "dsp/linear_ramp.h"
#include "dsp/wave_osc.h"

#include <array>

namespace tlvn
{

/** Up to five unison voices of one classic waveform, each a left and a right table oscillator
    (oscillator 2k is voice k's left, 2k + 1 its right), spread over base ± 5 × detune Hz and
    panned by the spread. */
class UnisonWaveGen
{
public:
    static constexpr int voice_limit = 5;
    static constexpr int num_oscs = 2 * voice_limit;
    /** The frequency factors of voices 0..4 when they play in octaves. */
    static constexpr std::array<float, voice_limit> octave_table { 2.0f, 0.5f, 0.25f, 4.0f, 1.0f };
    /** The level of the single voice on each side; the unison voices share 0.5 between them. */
    static constexpr float single_voice_gain = 0.25f;

    UnisonWaveGen() = default;
    UnisonWaveGen (const UnisonWaveGen&) = delete;
    UnisonWaveGen& operator= (const UnisonWaveGen&) = delete;

    /** Every oscillator on the rate, with its tables from the process-wide cache (built when no
        live set has the rate). Off the audio thread. */
    void set_sample_rate (double sample_rate);

    /** Every oscillator plays the waveform (WaveOsc::Type). */
    void set_waveform (int waveform) noexcept;

    /** Both oscillators of each voice start at one phase: a draw from `random` in [0, 1) when
        `randomise`, else 0. */
    void on_note_on (bool randomise, juce::Random& random) noexcept;

    /** Sets the frequencies and gains of the active voices and adds n samples of them into the
        two buffers; oscillators of voices beyond the active count stand still. */
    void render (float* left, float* right, int n) noexcept;

    /** The frequency and the gain oscillator i plays with `active_voices` voices. */
    float frequency_of (int osc_index) const noexcept;
    float gain_of (int osc_index) const noexcept;

    std::array<WaveOsc, num_oscs> oscs;
    int active_voices = voice_limit;
    float detune = 0.0f;
    float spread = 0.0f;
    float base_frequency = -1.0f;
    bool octave_voices = false;
    int current_waveform = -1;
};

/** The oscillator chain's classic waveform generator: saw, pulse, sine, triangle or noise at the
    voice's pitch, optionally as a detuned stereo unison, crossfaded with the chain's signal. The
    tables come from the process-wide cache when the chain gets its rate; processing and note
    starts only read them. */
class WaveGenBlock : public VoiceBlock
{
public:
    using VoiceBlock::VoiceBlock;

    /** Positions in the block's parameter list: the float rows, then the choices. */
    enum Param
    {
        mix,
        detune,
        spread,
        pm,
        waveform,
        unison,
        uni_oct,
        oct,
        rand
    };

    static constexpr float mix_ramp_seconds = 0.02f;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "WaveGenBlock"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    /** The next call takes the mix at once instead of ramping to it. */
    void _reset_audio() override;

    /** Binds the oscillators to the rate's table set and restarts every smoother; the next call
        hands the waveform over again. Message thread (the host's prepare). */
    void _on_new_sample_rate (double sample_rate) override;

    /** Generates n samples and crossfades them with the buffer by the mix. */
    void _process (StereoBuffer& buffer, int n) override;

    /** At a mix settled at 1 the input enters with a factor of 0: it is not heard. */
    bool AT_replaces_input() noexcept override;

    /** Stores the pitch and starts the oscillators' phases; the mix jumps at the next call. */
    void _on_note_on (float hz) override;

    void _update_pitch (float hz) override { _pitch = hz; }

    float _pitch = -1.0f;
    bool _waveform_applied = false;
    UnisonWaveGen _gen;
    StereoBuffer _gen_buffer { max_chunk };
    LinearRamp _mix_smoother { mix_ramp_seconds, true };
    /** The block's own generator for random start phases: no two audio threads share it. */
    juce::Random _random;

private:
    void _process_piece (StereoBuffer& buffer, int n) noexcept;
};

} // namespace tlvn
