#pragma once

#include "core/signal.h"
#include "modulation/mod_src_mapper_chain.h"
#include "modulation/mod_strip_state.h"
#include "params/mod_src.h"

#include <memory>

namespace tlvn
{

class Setup;

/** A source fed by MIDI and MPE: one raw value per voice plus one global value, filled from the
    voices' notes and the synthesizer's MIDI memory according to the input mode, and shaped by
    the mapper chain's curve and blocks. Mode and controller number are atomics: the message
    thread sets them, the audio thread reads them. */
class ModSrcMidiBase : public IModSrc, public Receiver
{
public:
    /** The inputs, as stored in the setup ("E1Mode" ...). */
    enum Mode
    {
        pressure = 0,
        velocity = 1,
        slide = 2,
        glide = 3,
        pitchbend = 4,
        lift = 5,
        cc = 6,
        presslide = 7,
    };

    ModSrcMidiBase (juce::String object_id, juce::ValueTree tree, const ModSrcEnvironment& environment);
    ~ModSrcMidiBase() override;

    void on_note_started (Voice* voice) override;
    void on_note_stopped (Voice* voice) override;
    void on_note_pressure_change (Voice* voice) override;
    void on_note_pitchbend_change (Voice* voice) override;
    void on_note_timebre_change (Voice* voice) override;
    void on_render_subblock_start (Voice* voice, int num_samples) override;
    void on_render_subblock_end (Voice* voice, int num_samples) override;
    void on_synth_render_subblock_start (int num_samples) override;
    /** The voice hooks only reach the mapper chain's blocks. */
    bool AT_has_voice_work (std::uint64_t subblock) noexcept override;
    void on_synth_render_subblock_end (int num_samples) override;
    void set_sample_rate (double sample_rate) override;
    void on_handle_controller (int channel, int controller, int value) override;
    void on_pb_wheel_change (float bend) override;
    float get_value (Voice* voice) const override;
    float get_agg_value() const override;

    /** Only GLIDE (half the per-note bend after bend changes) is bipolar. */
    bool is_bipolar() const override { return _mode.load() == glide; }

    /** slide (c) of the voice's channel: its timbre widened to 14 bits, / 16383. */
    float get_slide (Voice* voice) const noexcept;

    /** The input's name: the mode's for 0 .. 5 and 7; for CC (and any other mode) the
        controller's short name in capitals, or "invalid CC" outside 1 .. 127; "" for a negative
        mode. */
    static juce::String mod_src_name (int mode, int cc);

    Atom<int> _mode { 0 };
    Atom<int> _cc { 1 };
    juce::ValueTree _tree;
    mutable ModSrcMapperChain _mapper;

protected:
    /** The channel (1 .. 16) of the voice's note, 1 otherwise. */
    static int channel_of (const Voice* voice) noexcept;
    float pressure_of (int channel) const noexcept;
    float slide_of (int channel) const noexcept;
    float bend_of (int channel) const noexcept;
    /** PRESSLIDE: pressure / 2 until pressure is full, then (1 + slide) / 2. */
    float presslide_of (int channel) const noexcept;

    /** The note-start rule of the mode for the voice (or the global slot without one). */
    void take_note_value (Voice* voice) noexcept;
};

/** The expression sources "EXP" 1 to 3: input mode, controller number and curve come from the
    synth setup ("E<n>Mode", "E<n>CC", "E<n>Curve"), so they stay when another patch loads; each
    runs through the model's expression chain of its number. */
class ModSrcExp : public ModSrcMidiBase
{
public:
    static IModSrc* factory (juce::ValueTree tree, juce::String object_id, const ModSrcEnvironment& environment);

    ModSrcExp (juce::ValueTree tree, juce::String object_id, const ModSrcEnvironment& environment);
    ~ModSrcExp() override;

    juce::String get_type() const override { return "EXP"; }

    /** Re-reads mode, controller number and curve from the setup (sources 1 .. 3; any other
        keeps mode 0, controller 1, no curve), then tells the mapper chain the bipolar flag.
        Runs on every setup change. Message thread. */
    void _update_from_setup();

    std::shared_ptr<Setup> _setup;
};

/** Puts the expression sources 1, 2 and 3 into every mod strip that lacks them. */
class ModSrcExpSanitizer : public ModStripState::ISanitizer
{
public:
    void init (ModStripState& strip) override;
    void sanitize (ModStripState& strip, juce::ValueTree tree) override;
};

} // namespace tlvn
