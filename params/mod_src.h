#pragma once

#include "core/shared_property.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>

namespace tlvn
{

class BlockChain;
class ParamRegistry;
class Setup;
class SynthView;
class Voice;

/** Whoever keeps the live sources of an instance, as far as a new source needs it to number
    itself. The live-source provider implements it. */
class ModSrcIndexAllocator
{
public:
    virtual ~ModSrcIndexAllocator() = default;

    /** The smallest of 1, 2, 3, ... that no live source of the kind uses as its index. */
    virtual int smallest_unused_mod_src_index (const juce::String& type_id) const = 0;
};

/** What a kind's factory needs beside the source's subtree and id: the synthesizer the source
    serves (not owned, may be null where no synthesizer exists yet), the live-source provider
    that numbers new sources, the synthesizer's voice count and sample rate, and what the model
    holds for its sources: the parameter registry (host parameters of the envelopes and LFOs),
    the undo manager, the synth setup (inputs and curves of the expression sources) and the
    mapper block chains of the expression sources and LFOs, by number - 1. Every pointer may be
    null; a source that misses what it needs logs it once and stays silent. */
struct ModSrcEnvironment
{
    static constexpr int num_numbered_chains = 3;

    const SynthView* synth = nullptr;
    const ModSrcIndexAllocator* indices = nullptr;
    int num_voices = 24;
    double sample_rate = -1.0;
    ParamRegistry* params = nullptr;
    juce::UndoManager* undo_manager = nullptr;
    std::shared_ptr<Setup> setup;
    std::array<std::shared_ptr<BlockChain>, num_numbered_chains> exp_chains;
    std::array<std::shared_ptr<BlockChain>, num_numbered_chains> lfo_chains;
};

/** A modulation source: a value per voice, and two voice-independent values, that modulations
    scale by their depths and add to their destination parameters.

    The note, render and MIDI callbacks and the value operations run on the audio thread (the
    editor reads the values too): implementations read their per-voice state through atomics,
    allocate nothing and never wait. Naming, numbering and set-up run on the message thread.
    Every callback has a default that does nothing; the default value is a test signal, the sine
    of the sample counter / 44100, so a source relying on it must be registered first. */
class IModSrc
{
public:
    IModSrc() = default;
    virtual ~IModSrc() = default;

    IModSrc (const IModSrc&) = delete;
    IModSrc& operator= (const IModSrc&) = delete;

    virtual bool is_pressure() { return false; }

    /** The live-source provider, once, when it adds the source: its count of rendered samples. */
    virtual void on_registration (Atom<long long>* sample_counter) { _sample_counter = sample_counter; }

    /** The source-kind registry, once, right after the kind's factory built the source. */
    virtual void initialize() {}

    /** Work a kind must do before its source leaves the strip. */
    virtual void before_remove() {}

    /** The ids of the host parameters that belong to the source itself: when it leaves the
        strip, the modulations aimed at them go too. */
    virtual juce::StringArray used_host_params() const { return {}; }

    virtual void on_note_started (Voice*) {}
    /** Mono mode re-triggers the voice carrying the line; called before the new note's start. */
    virtual void on_note_retriggered (Voice*) {}
    virtual void on_note_stopped (Voice*) {}
    virtual void on_note_cleared (Voice*) {}
    virtual void on_note_pressure_change (Voice*) {}
    virtual void on_note_pitchbend_change (Voice*) {}
    virtual void on_note_timebre_change (Voice*) {}
    virtual void on_note_keystate_change (Voice*) {}
    virtual void on_render_subblock_start (Voice*, int /*num_samples*/) {}
    virtual void on_render_subblock_end (Voice*, int /*num_samples*/) {}
    virtual void on_synth_render_subblock_start (int /*num_samples*/) {}
    /** Whether the two per-voice sub-block hooks may do anything for any voice in the
        synthesizer's sub-block numbered `subblock`: the provider asks once per sub-block, right
        after on_synth_render_subblock_start, and calls the hooks of a source that says no for
        none of that sub-block's voices. Outside a sub-block (a note's start) every source gets
        its hooks. By default yes. Audio thread. */
    virtual bool AT_has_voice_work (std::uint64_t /*subblock*/) noexcept { return true; }
    /** After every voice rendered the sub-block; the sample counter then advances by it. */
    virtual void on_synth_render_subblock_end (int /*num_samples*/) {}
    virtual void set_sample_rate (double) {}
    /** Every MIDI controller message: channel, controller number, value 0..127. */
    virtual void on_handle_controller (int /*channel*/, int /*controller*/, int /*value*/) {}
    /** Pitch bend on MIDI channel 1, as -1..+1. */
    virtual void on_pb_wheel_change (float) {}

    /** The value for one voice; the per-voice refresh of modulated parameters sums these. */
    virtual float get_value (Voice*) const { return test_signal(); }

    /** The value for parameters that are not per voice. */
    virtual float get_agg_value() const { return test_signal(); }

    /** A second voice-independent value that parameters sum separately. */
    virtual float get_anticipated_value() const { return get_agg_value(); }

    /** Whether the value ranges -1..+1 rather than 0..1. */
    virtual bool is_bipolar() const { return true; }

    /** The kind's type id: "MAIN_ADSR", "ADSR", "CFO", "KEYTRACK", "EXP", ... */
    virtual juce::String get_type() const = 0;

    /** The editor, once, on a source the user has just added. */
    virtual void set_to_defaults() {}

    /** Makes sure the subtree carries "MOD_SRC_INDEX" (the smallest index no live source of
        this kind uses, from `indices`, or 1 without one) and takes it as the source index.
        Factories call it once, after the object has its final kind. Message thread. */
    void set_mod_src_index (juce::ValueTree tree, const ModSrcIndexAllocator* indices);

    juce::String get_host_param_id (const juce::String& suffix) const
    {
        return host_id (get_type(), _mod_src_index, suffix);
    }

    /** The host parameter id of a source's own parameter: `host_prefix`, "_" and the suffix. */
    static juce::String host_id (juce::String type, int index, juce::String suffix);

    /** Type, "_" and the index with at least two digits: ADSR_01, ADSR_12, ADSR_0-3. Stored
        ids depend on this form. */
    static juce::String host_prefix (juce::String type, int index);

    /** The display name: the type with blanks for "_", STRIKE as VELOCITY, CFO as LFO, and the
        index after the numbered kinds (ADSR 1, LFO 2, EXP 3; MAIN ADSR has none). */
    juce::String get_source_name() const;

    /** The "object_id" of the source's subtree, which modulations store as "mod_src_uuid". */
    juce::String _object_id;

    /** The synthesizer whose voices the source serves; not owned, may be null. */
    const SynthView* _synth = nullptr;

    /** The provider's count of rendered samples; null until the source is registered. */
    Atom<long long>* _sample_counter = nullptr;

    /** The number of the source among the live sources of its kind, from 1; -1 until set. */
    int _mod_src_index = -1;

private:
    float test_signal() const
    {
        const auto samples = _sample_counter != nullptr ? _sample_counter->load() : 0LL;
        return std::sin (float (samples) * 2.26757365e-05f);
    }
};

} // namespace tlvn
