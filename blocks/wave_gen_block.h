#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "dsp/linear_ramp.h"
#include "dsp/wave_osc.h"

#include <array>
#include <cstdint>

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
        two buffers; oscillators of voices beyond the active count stand still. Saw pairs run in
        the lanes of the processor's widest kernel build. */
    void render (float* left, float* right, int n) noexcept;

    /** `render` with these kernels for its saw pairs; null plays each pair on its own
        (WaveOsc::process_pair). Every choice gives the same samples. */
    void render_with (const wave_lanes::Kernels* kernels, float* left, float* right, int n) noexcept;

    /** The first step of `render`: every active oscillator takes its frequency and gain. */
    void AT_set_frequencies_and_gains() noexcept;

    /** After `AT_set_frequencies_and_gains`: the active voices as `render`'s pair calls, in its
        order, for a lane kernel; 0 with nothing written when any of them is not a saw pair (or
        none is active). A kernel's run of them, then `AT_after_lanes`, is `render`. */
    int AT_lane_pairs (float* left, float* right, int n, wave_lanes::SawPair* pairs) noexcept;

    /** After a kernel ran the pairs: each right oscillator takes its voice's phase. */
    void AT_after_lanes() noexcept;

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

private:
    /** The settings the oscillators' frequencies and gains were last set for (their bits). */
    std::array<uint32_t, 5> _set_for {};
    bool _set_for_valid = false;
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

    /** Takes the call's parameters and, when the generator plays saw pairs and a kernel build is
        there, leaves the generation to `AT_run_deferred` with the wave blocks of other voices;
        otherwise processes at once. */
    bool AT_process_or_defer (StereoBuffer& buffer, int n) override;
    const void* AT_deferred_kind() const noexcept override;
    /** The deferred calls of `count` wave blocks: every saw pair of them in one kernel run (as
        many lanes as there are pairs), then each block's mix, as its `_process` would give. */
    void AT_run_deferred (VoiceBlock* const* blocks, int count) override;

    void _update_pitch (float hz) override { _pitch = hz; }

    float _pitch = -1.0f;
    bool _waveform_applied = false;
    /** The octave choice and its factor 2^(choice - 2), taken again only when it moves. */
    int _octave_choice = -1000;
    float _octave_factor = 1.0f;
    /** The pulse-width amount every oscillator was given last (its bits): the oscillators, most
        of them silent at a small unison, are written to only when it moves. */
    std::uint32_t _shape_bits = 0;
    bool _shape_given = false;
    UnisonWaveGen _gen;
    StereoBuffer _gen_buffer { max_chunk };
    LinearRamp _mix_smoother { mix_ramp_seconds, true };
    /** The block's own generator for random start phases: no two audio threads share it. */
    juce::Random _random;
    /** The kernel build the saw pairs run in, chosen where the block is made (off the audio
        thread); null plays every pair on its own. Tests pick each build. */
    const wave_lanes::Kernels* _kernels = wave_lanes::best();
    /** Whether a piece whose crossfade gives the generated samples themselves is generated
        straight into its buffer; off only to show that this changes no sample. */
    bool _generate_in_place = true;
    /** Pieces generated that way. */
    long long _pieces_generated_in_place = 0;

private:
    void _process_piece (StereoBuffer& buffer, int n) noexcept;
    /** The parameters of a piece into the generator, and where it generates: cleared buffers
        of its own, or the piece's buffer itself when that gives the crossfade's samples. */
    void _begin_piece (StereoBuffer& buffer, int n) noexcept;
    /** The generated piece crossfaded with the buffer by the mix (nothing left to do when it
        was generated in place). */
    void _mix_piece (StereoBuffer& buffer, int n) noexcept;

    /** Where the piece under way is generated, and whether that is the piece's own buffer. */
    float* _gen_left = nullptr;
    float* _gen_right = nullptr;
    bool _generates_in_place = false;

    /** A deferred call: its buffer, length and pairs. */
    StereoBuffer* _deferred_buffer = nullptr;
    int _deferred_n = 0;
    int _num_deferred_pairs = 0;
    std::array<wave_lanes::SawPair, UnisonWaveGen::voice_limit> _deferred_pairs {};
};

} // namespace tlvn
