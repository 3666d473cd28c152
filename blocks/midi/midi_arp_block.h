#pragma once

#include "blocks/block_chain_def.h"
#include "blocks/voice_block.h"
#include "dsp/bpm_sync.h"
#include "dsp/midi/arpeggiator.h"

#include <memory>
#include <optional>

namespace tlvn
{

class Playhead;

/** "ARP": plays the held keys one per step, in one of eight orders over up to four extra
    octaves, at a rate in steps per whole note that follows its own tempo or the host's. While
    on it consumes the incoming notes and puts out only its own; switching it on or off ends
    every note it let through or played. Processes no audio.

    Parameter order in the block: Rate, Bpm, Pattern, Oct, Gate, Steps (float), Sync, Retrig. */
class MidiArpBlock : public VoiceBlock
{
public:
    enum ParamIndex
    {
        rate_index = 0,
        bpm_index = 1,
        pattern_index = 2,
        oct_index = 3,
        gate_index = 4,
        steps_index = 5,
        sync_index = 6,
        retrig_index = 7,
    };

    MidiArpBlock (juce::String uid, juce::String iid, juce::String tid, juce::String name, juce::String short_name,
                  int instance, int sort_order, juce::String description, Voice* voice, juce::String on_param_id,
                  const juce::StringArray& float_param_ids, const juce::StringArray& other_param_ids,
                  BlockModel* model);

    static BlockTypeInfo get_block_type_info();
    static juce::Array<ParamDef> get_float_param_defs();
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }
    juce::String get_layout_id() override { return "MidiArpWidget"; }

    /** Message thread, once after construction: the tempo sync from Bpm, Rate, Sync and the
        model's play-head snapshot. */
    void _init() override;

    void _on_new_sample_rate (double sample_rate) override;

    /** Audio thread, every chunk (n may be 0): takes tempo and options, then, for n > 0,
        arpeggiates the chunk's MIDI in place. */
    void process_midi (juce::MidiBuffer& buffer, int n, bool chain_on) override;

    /** Audio thread, after a MIDI panic: forgets keys, waiting note-offs and counted notes
        without sending anything, and restarts the pattern. */
    void on_midi_panic() override;

    /** The tempo in BPM this chunk runs on: the host's (120 when it gives none, held within the
        Bpm row's range) while Sync is on, else Bpm's value without modulation. Any thread. */
    double get_tempo() const noexcept;

    /** get_tempo on the audio thread, its settings kept while they stay (PluginParam's
        audio-thread reads). Audio thread only. */
    double AT_get_tempo() const noexcept;

    ClassicArp _player;
    std::shared_ptr<BpmSync> _tempo_sync;
    std::shared_ptr<Playhead> _playhead;
    bool _was_playing = false;

private:
    const PluginParam* param_at (int index) const noexcept;

    /** With the TRANSPORT retrigger, a host that starts playing restarts the pattern. */
    void AT_follow_transport (int retrig) noexcept;

    double tempo_of (float sync_01, std::optional<float> bpm) const noexcept;
};

} // namespace tlvn
