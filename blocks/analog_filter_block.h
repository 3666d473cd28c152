#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "dsp/analog_filters.h"
#include "dsp/smooth_switching.h"

#include <array>
#include <cstdint>
#include <limits>
#include <memory>

namespace tlvn
{

/** The filter chain's virtual-analog lowpass ("LOWPASS"): each channel through one of six
    circuit models chosen by Type, under cutoff, resonance and key tracking. A change of circuit
    while a note sounds runs the newcomer unheard for 5000 samples and then crossfades over
    20 ms, so it never clicks. Every voice has its own chain, so all state here is one voice's. */
class AnalogFilterBlock : public VoiceBlock
{
public:
    enum Param
    {
        cutoff_param,
        reso_param,
        track_param,
        type_param, // non-float: read as an index, unsmoothed
    };

    enum Circuit
    {
        simple,  // Oberheim1Filter
        ladder,  // ValimakiLadder (4×)
        dirty,   // SteinerParker1Filter
        dirty_b, // SteinerParkerFilter24
        acid,    // DiodeFilter
        cream,   // Korg1Filter
        num_circuits
    };

    static constexpr float neutral_pitch = 260.0f;
    static constexpr int settling_samples = 5000;
    static constexpr float crossfade_seconds = 0.02f;
    static constexpr float cutoff_ramp_seconds = 0.01f;

    using VoiceBlock::VoiceBlock;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();

    juce::String get_layout_id() override { return "ThreePlusOne"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    void _init() override;
    void _reset_audio() override;
    void _on_new_sample_rate (double rate) override;
    void _process (StereoBuffer& buffer, int n) override;
    /** SIMPLE and LADDER wait for other voices' lowpasses, steadily on or while a switch
        runs them beside another circuit. */
    bool AT_process_or_defer (StereoBuffer& buffer, int n) override;
    const void* AT_deferred_kind() const noexcept override;
    void AT_run_deferred (VoiceBlock* const* blocks, int count) override;

    /** The most blocks one `AT_run_deferred` runs together (any more run on their own). */
    static constexpr int max_deferred_group = 32;
    void _on_note_on (float hz) override;
    void _update_pitch (float hz) override { pitch = hz; }

    /** What one circuit's models are handed: the cutoff and the resonance in the model's own
        terms (SIMPLE 0.7 r³, LADDER r, DIRTY r, DIRTY B r, ACID 0.99 r, CREAM r³). */
    struct Control
    {
        float cutoff;
        float resonance;
    };
    static Control control_for (int circuit, float cutoff_hz, float reso) noexcept;

    /** The effective cutoff: cutoff × (pitch / 260)^track. A pitch that is not a positive
        number (no note yet, a broken glide) counts as 260 Hz, where tracking changes nothing. */
    static float tracked_cutoff (float pitch_hz, float track, float cutoff_hz) noexcept;

    float pitch = -1.0f; // the voice's frequency in Hz, -1 until the first note

    std::shared_ptr<Oberheim1Filter> simple_models[2];
    std::shared_ptr<ValimakiLadder> ladder_models[2];
    std::shared_ptr<SteinerParker1Filter> dirty_models[2];
    std::shared_ptr<SteinerParkerFilter24> dirty_b_models[2];
    std::shared_ptr<DiodeFilter> acid_models[2];
    std::shared_ptr<Korg1Filter> cream_models[2];
    std::array<SmoothMode, 2> switches; // left, right
    /** Whether a call whose controls stand where the last call left them skips their handling
        (see `_prepared`); off only to show that skipping changes no sample. */
    bool _skip_standing_controls = true;
    /** Calls that skipped it. */
    long long _calls_with_standing_controls = 0;

private:
    template <typename Function>
    void for_each_model (Function&& f);

    void hand_control (int circuit, Control control) noexcept;

    /** A call's parameters into the circuit and the input scaled down; returns the circuit when
        it alone runs on both channels (no switch under way), else -1. */
    int prepare (StereoBuffer& buffer, int n) noexcept;
    /** The output scaled back up: the end of every call. */
    void finish (StereoBuffer& buffer, int n) noexcept;
    void run_deferred_alone() noexcept;

    /** The call that waits for `AT_run_deferred`; no buffer when none waits. */
    struct Deferred
    {
        StereoBuffer* buffer = nullptr;
        int n = 0;
        int circuit = simple; // -1 while switching
    };
    Deferred _deferred;

    /** The last tracked cutoff and the pitch, tracking and cutoff it came from. */
    float _tracked = 0.0f;
    std::array<float, 3> _tracked_for { -1.0f, std::numeric_limits<float>::quiet_NaN(), 0.0f };

    /** The resonance, tracking, cutoff and pitch (their bits) and the circuit of the last call
        whose smoothers stood at its values, with a SIMPLE or LADDER circuit running steadily on
        finite controls. While the next call reads the same and its smoothers still stand, every
        step of `prepare` up to the input's scaling leaves everything as it is: the call skips
        them. Forgotten when the rate or a model's coefficients may have changed. */
    struct Prepared
    {
        std::array<std::uint32_t, 4> bits {};
        int circuit = -1;
        bool valid = false;
    };
    Prepared _prepared;
};

} // namespace tlvn
