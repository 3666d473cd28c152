#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "core/realtime_ptr.h"
#include "dsp/modal_bank.h"

#include <memory>

namespace tlvn
{

/** A bank of tuned resonators per channel, trained from a sample ("RESONATOR"): the sample's
    strongest resonances, relative to its pitch, ring at a base frequency that follows the note
    by Track and is retuned by Pitch; Reso sets how long they ring, Inharm spreads the partials,
    Amt mixes them with the dry signal. The two banks' stored forms ("coeffs_L", "coeffs_R") are
    the block's fingerprint: saved with presets and the host state, changed in one undo step,
    and followed by every voice's block whatever changed them. The engine side works without an
    editor. */
class ResoBlock : public VoiceBlock
{
public:
    enum Param
    {
        reso_param,
        inharm_param,
        track_param,
        pitch_param,
        amt_param,
    };

    static constexpr float neutral_pitch = 260.0f;
    static constexpr float reso_ramp_seconds = 0.1f;
    static constexpr int gliding_chunk = 16;
    static constexpr int min_training_samples = 4096;
    static constexpr float max_training_seconds = 2.0f;
    static inline const juce::Identifier coeffs_left { "coeffs_L" };
    static inline const juce::Identifier coeffs_right { "coeffs_R" };

    using VoiceBlock::VoiceBlock;
    ~ResoBlock() override;

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();
    static juce::NamedValueSet get_properties();

    juce::String get_layout_id() override { return "ResoBlockWid"; }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return get_properties(); }

    void _init() override;
    void _reset_audio() override;
    void _on_new_sample_rate (double rate) override;
    void _process (StereoBuffer& buffer, int n) override;
    void _on_note_on (float hz) override;
    void _update_pitch (float hz) override { note_hz = hz; }

    // Message thread -----------------------------------------------------------------------

    /** Builds both banks from the stored properties (a void or unreadable one gives the
        default bank) and publishes them to the audio thread. */
    void update_filters_from_state();

    /** Trains both banks from an audio file (left from its first channel, right from its second
        or again its first) and stores them as one undo step. A file that cannot be read, is
        silent or has no usable pitch keeps the fingerprint, makes no undo step, and is logged
        and shown to the user; returns false then. */
    bool set_state_from_wav (const juce::File& file, bool unused = false);

    /** Back to the default bank ("OVERTONES") as one undo step. */
    void set_default_source();

    /** Trains from the previous (true) or next factory sample, counted from the present bank's
        name; a bank of any other origin starts at the first. Nothing without a neighbour. */
    void choose_prev_or_next_src (bool previous);

    /** True when the first file exists, is a file and has an audio extension. */
    bool is_interested_in_file_drop (const juce::StringArray& files) const;

    /** The factory folder of training samples. */
    static juce::File get_samples_folder();

    /** The sample a bank name stands for: a plain name inside the samples folder + ".wav".
        A name with separators, "..", or an absolute path stands for none (an empty file), so
        a stored bank can never send the stepping elsewhere. */
    static juce::File sample_for_bank_name (const juce::String& name);

    /** A pitch estimate moved into 182..364 Hz as far as one doubling and one halving go. */
    static float octave_adjusted (float hz) noexcept;

    /** 260 × 2^(round(pitch) / 12) × (note / 260)^track. */
    static float base_hz (float note, float track, float pitch) noexcept;

    /** Clears a bank's resonators and lets its own smoothers take their next values at once. */
    static void clear_bank (ModalBank& bank) noexcept;

    RealTimePtr<ModalBank> banks[2]; // left, right
    float note_hz = 100.0f;
    StereoBuffer dry { max_chunk };
    double sample_rate = -1.0;

private:
    void adopt_and_clear() noexcept;
    void refuse_training (const juce::File& file, const juce::String& reason) const;
};

} // namespace tlvn
