#pragma once

#include "blocks/block_model.h"
#include "blocks/the_blocks.h"
#include "core/author.h"
#include "core/shared_property.h"
#include "core/signal.h"
#include "dsp/linear_ramp.h"
#include "resynth/decomposition_jobs.h"
#include "the_plugin/last_note_grabber.h"
#include "the_plugin/model.h"
#include "the_plugin/the_setup.h"
#include "the_plugin/the_uix_state.h"
#include "the_plugin/user_stats.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <bitset>
#include <functional>
#include <memory>
#include <utility>

namespace tlvn
{

class BlockChain;
class BlockRegistry;
class BlockStripState;
class NMFSet;
class PresetBrowser;
class PresetCollectionGroup;
class TagGroups;
class TheOut;
class ThePluginState;
class TheProcessor;
class TheSynth;

/** The product model: the one object of an instance that owns what the instance holds for its
    whole life, apart from the chain definitions the processor keeps. It builds, in a fixed order,
    the ten block strips, the output stage, the product's state part, the author and last-save
    property files, the editor's remembered values, the preset library, the setups, the five
    kinds of modulation source, the synthesizer with its voices and every block chain, the initial
    modulation sources; then it attaches the state parts, loads the factory default patch and
    clears the undo history.

    The processor creates it after the chain definitions and the parameter catalogue and holds
    the only owning pointer. Message thread, except the audio loop. Members come in groups, each
    owned by the code that builds it (constructor, audio loop and reactions, patch actions). */
class TheModel
    : public juce::Timer
    , public Model
    , public BlockModel
    , public Receiver
{
public:
    explicit TheModel (TheProcessor& processor);

    /** Silences the reactions, merges the usage counters into the user folder's total, clears
        every modulation and detaches every state listener before the members go. Message
        thread, after the host has stopped audio for the instance (the_model_reactions.cpp). */
    ~TheModel() override;

    /** Timer: the model's second; it only writes the recorder's line of a full buffer. */
    void timerCallback() override;

    // Model (the_model_audio.cpp, the_model_reactions.cpp) ----------------------------------------

    /** In order: the MIDI chain, the synthesizer, the output stage, the effect and expression
        chains, the model's rate, the loading mute's 20 ms and the recorder. Then the latency
        again, since it depends on the rate. While audio is stopped. */
    void prepare_to_play (double sample_rate) override;

    /** Nothing: a panic is the product's way to stop sound. */
    void stop_all_sound() override {}

    /** Audio thread: one chunk of at most 32 samples into `_out_buffer`. The loading mute's
        target, the loading filter (no note-on or note-off while a preset loads), the MIDI memory,
        the held notes that arm the recorder, the MIDI chain with its all-notes-off panic, the
        synthesizer, the output stage, the recorder, then the loading mute, so that meters and
        recorder see the unmuted signal. The MIDI is empty on return. Allocates nothing. */
    void AT_render_next_block (juce::MidiBuffer& midi, int num_samples) override;
    using Model::AT_render_next_block;

    /** Raises the tear-down flag (the folder observers stop) and cancels every running
        decomposition, waiting a bounded time for its worker to end. */
    void on_tear_down() override;

    bool use_xml_to_store_data_in_host() const override { return false; }

    // BlockModel --------------------------------------------------------------------------------
    TlvnUndoManager* get_undo_manager() const override { return _undo_manager; }
    ParamRegistry* get_param_registry() const override { return _param_registry.get(); }
    std::shared_ptr<BlockRegistry> get_block_registry() const override { return _block_registry; }
    std::shared_ptr<ParamModulationRemover> get_modulation_registry() const override;
    std::shared_ptr<Playhead> get_playhead() const override;
    UserMessageSink* get_user_message() const override;
    void add_block_strip_state (BlockStripState* strip) override { _strip_registry.add (strip); }

    // ---- LFO rates from a sample's length (the_model_lfo_rate.cpp) ---------------------------
    // The oscillator page lets the LFOs follow a resynthesised sample: a cycle as long as the
    // sample, or a power-of-two multiple or fraction of it. Message thread.

    /** A rate and a tempo ((rate, bpm)) whose cycle of 240 / (bpm x rate) seconds lasts
        `seconds`, doubled or halved into reach, starting from the host tempo; (-1, -1) when no
        pair fits the LFO ranges (those of LFO 1, which all LFOs share). */
    std::pair<double, double> compute_rate_and_bpm_for_sample_duration (double seconds) const;

    /** Sets LFO `lfo` (1..3) to the pair for `seconds`: sync on only when the tempo is the host's
        own, then tempo and rate; one gesture each and no undo transaction of its own (the caller
        names the step). A duration no pair fits changes nothing. */
    void set_lfo_rate_from_duration (int lfo, double seconds);

    /** The LFO entries of the modulation strip, in strip order. */
    juce::Array<juce::ValueTree> get_all_active_lfo_vts() const;

    /** The fitting itself, for the given host tempo and ranges; bounded for every input. */
    static std::pair<double, double> fit_rate_and_bpm (double seconds, double host_bpm, double rate_min,
                                                       double rate_max, double bpm_min, double bpm_max);

    /** The host tempo the LFO rates start from: the transport snapshot's, held within the tempo
        parameters' range (Playhead::bounded_tempo); 120 until a host reports a usable one. */
    double get_host_bpm() const;
    // ---- end of LFO rates ----------------------------------------------------------------------

    // ---- Patch actions (the_model_patches.cpp) -------------------------------------------------
    // What the patch pages ask of the model. Message thread.

    /** Loads the init patch: the user's ("INIT_PATCH" in the settings), or the factory's when
        that names no file (unset, empty, gone, a folder), with a log line; without the factory
        file either, the factory default patch the plug-in carries inside (a log line says so).
        Once the state is applied the user's author name becomes the patch author, as no undo
        step of its own. `keep` names host parameters that keep their values. True when a patch
        was loaded. */
    bool load_init_patch (const juce::StringArray& keep = {});

    /** Loads the factory default patch the plug-in carries inside (`embedded_default_patch`
        among the embedded resources) as a preset file load does, named "THE GRAVOK", with no
        file of its own. A resource that is missing or does not hold a state is one error line
        and changes nothing. True when it was loaded. */
    bool load_embedded_default_patch (const juce::StringArray& keep = {}, std::function<void()> on_loaded = {});

    /** The user's author name (`Author::get_name`) as the patch author, as no undo step of its
        own: what a fresh patch carries, the init patch and the patch a new instance starts
        with. */
    void make_user_the_author();

    /** Saves the live state as the user's init patch "USER_INIT" in the user-preset folder and
        makes it the one the init action loads ("INIT_PATCH" in the settings). False, with the
        state owner's error line and message, when the file could not be written; the setting
        then stays. */
    bool make_current_state_the_init_preset();

    /** Saves the patch as a preset file: remembers the file's user-preset sub-folder (see
        get_user_sub_dir_for_preset) as "LAST_USER_PRESET_SUBDIR" unless it is "<>", announces the
        file on `_on_patch_saved`, writes it through the state owner (`remember` makes it the
        current preset file; `target` says whether it may replace a file or claims a new name) and,
        once written, stores the time of the save as "last_time". True when the file was
        written. */
    bool save_state_as_file (juce::File file, bool remember,
                             TheState::SaveTarget target = TheState::SaveTarget::replace_existing);

    /** The name of the user-preset sub-folder that directly holds `file`; empty for a file
        directly in the user-preset folder; "<>" for any other place, deeper ones included. */
    juce::String get_user_sub_dir_for_preset (juce::File file) const;

    /** The file the patch was last saved as or loaded from ("PATCH_FILENAME"); the default file
        when there is none or it is no absolute path. */
    juce::File get_current_patch_filename() const;

    /** Resets oscillator `osc`'s cockpit (the parameters of `_osc_param_templates`) to their
        defaults as one undo step "Reset cockpit for OSC " + `osc`. Ids the registry lacks are
        skipped with one error line. The flag has no effect. */
    void user_action_reset_cockpit (int osc, bool unused = false);

    /** Counts an added "EXP" or "MAC" tree of `type` in `count` and checks its index against
        `max` (see TheModelStateHooks::count_added_source). */
    void on_add_exp_or_macro_obj_ids (juce::ValueTree tree, juce::String type, int& count, int max);

    static constexpr const char* user_init_patch_name = "USER_INIT";
    static constexpr const char* not_a_user_sub_dir = "<>";
    // ---- end of patch actions ------------------------------------------------------------------

    // Construction ------------------------------------------------------------------------------
    /** The strip states of every chain, in creation order: "midi", "osc1", "fil", "fx1",
        "exp1"-"exp3", "cfo1"-"cfo3". */
    const juce::Array<BlockStripState*>& get_strips() const { return _strip_registry; }

    /** The whole number at the start of a stored last-save time; 0 when it starts otherwise. */
    static juce::int64 parse_last_save_time (const juce::String& text);

    /** The factory default patch a new instance applies: "THE GRAVOK.gravok" in "FACTORY" of the
        product's factory folder. */
    static juce::File get_factory_default_patch();

    static constexpr const char* last_saved_file_name = "last_saved.prop";
    static constexpr const char* last_time_key = "last_time";
    static constexpr const char* factory_default_patch_name = "THE GRAVOK.gravok";
    /** The embedded copy of the factory default patch: the_plugin/resources/ holds the file
        the generator writes (scripts/make_factory_patch.cpp). */
    static constexpr const char* embedded_default_patch = "factory_default_patch_gravok";
    static constexpr int midi_scratch_bytes = 8192;
    static constexpr int timer_interval_ms = 1000;
    static constexpr juce::int64 max_last_saved_file_size = 16 * 1024;

    // Owned by the constructor ------------------------------------------------------------------
    TheProcessor& _the_processor;

    /** A copy: it shares the processor's definitions. */
    TheBlocks _blocks;

    std::atomic<bool> is_loading_patch { false };

    /** Room for the audio loop's MIDI, reserved here so the audio thread never grows it. */
    juce::MidiBuffer _midi_scratch;
    /** Written by the host's activation, read by the latency reaction on the message thread. */
    std::atomic<double> _sample_rate { -1.0 };

    /** The synth setup and the instance values, with their wrappers. */
    TheSetups _setups;

    std::shared_ptr<TagGroups> _tag_groups;

    /** Every strip state, in creation order; each enters itself, none is owned here. */
    juce::Array<BlockStripState*> _strip_registry;
    std::shared_ptr<BlockRegistry> _block_registry;

    std::shared_ptr<BlockStripState> _midi_strip;
    std::shared_ptr<BlockChain> _midi_chain;
    std::shared_ptr<TheSynth> _synth;
    std::shared_ptr<NMFSet> _nmf_set_1;
    std::shared_ptr<NMFSet> _nmf_set_2;
    std::shared_ptr<BlockStripState> _osc1_strip;
    std::shared_ptr<BlockStripState> _fil_strip;

    /** After sample 1 was rebuilt. */
    Signal<> _on_sample_changed { "TheModel::_on_sample_changed" };

    std::shared_ptr<BlockStripState> _fx1_strip;
    std::shared_ptr<BlockChain> _fx1_chain;
    std::shared_ptr<TheOut> _out;
    std::array<std::shared_ptr<BlockStripState>, TheBlocks::num_exp_chains> _exp_strips;
    std::array<std::shared_ptr<BlockChain>, TheBlocks::num_exp_chains> _exp_chains;
    juce::Array<std::shared_ptr<BlockStripState>> _cfo_strips;
    juce::Array<std::shared_ptr<BlockChain>> _cfo_chains;
    LastNoteGrabber _last_note_grabber;
    std::shared_ptr<ThePluginState> _plugin_state;
    Author _author;
    TheUixState _uix_state;

    /** With the target file, right before the model saves the patch as a file. */
    Signal<juce::File> _on_patch_saved { "TheModel::_on_patch_saved" };

    /** How many "EXP" and "MAC" source trees the state holds. */
    int _num_exp = 0;
    int _num_mac = 0;

    /** The oscillator parameters a cockpit reset touches; "$" stands for the oscillator number. */
    juce::StringArray _osc_param_templates;

    Signal<> sig_before_patch_load { "TheModel::sig_before_patch_load" };
    Signal<> sig_after_patch_load { "TheModel::sig_after_patch_load" };

    /** The mute while a patch loads. */
    LinearRamp load_mute_gain { 0.02f, true };

    std::unique_ptr<juce::PropertiesFile> _last_saved;
    juce::int64 _last_save_time = 0;

    /** Set once, when the instance ends: the stop flag of every folder observer. */
    Atom<bool> _tear_down { false };

    std::shared_ptr<PresetCollectionGroup> _collection_group;
    std::shared_ptr<PresetBrowser> _preset_browser;

    // ---- Panic, preset loading, reactions, decompositions ----------------------------------------
    // (the_model_audio.cpp, the_model_loading.cpp, the_model_reactions.cpp)

    /** Message thread (also the editor's panic): all-notes-off on the 16 channels over the next
        16 chunks, and the synthesizer's, the effect chain's, the limiter's and the recorder's
        reset, each carried out by the audio thread at the start of its next chunk. */
    void panic();

    /** Message thread: loads a preset file into the running instance, muted and with notes held
        back while the state is replaced; the patch is named after the file. True when the file
        was read and the state accepted it. `make_current` makes the file the current preset
        file; the parameters of `kept_param_ids` keep their values; `on_loaded` runs once the
        state is applied and named, still muted. */
    bool set_plugin_state_from_file (juce::File file, bool make_current,
                                     const juce::StringArray& kept_param_ids = {},
                                     std::function<void()> on_loaded = {});

    /** Message thread: starts decomposing the file behind a progress window centred on
        `centre_on`; `on_done` gets the set on the message thread, unless the model has gone or
        been torn down by then. Tear-down cancels the job and waits for its worker. The job's
        window deletes itself when it closes; null once the model is being torn down. */
    DecomposerWidget* start_decomposition (juce::File file, juce::Component* centre_on, bool use_v2,
                                           int osc_number, std::function<void (std::shared_ptr<NMFSet>)> on_done);

    /** "NMFSET_1" of the product part: the playback sample is built off the message thread and
        published to the synthesizer's first slot, then `_on_sample_changed` is emitted. */
    void on_sample_1_changed();

    /** The processor's latency: the limiter's look-ahead in samples while "limiter_on" is above
        0.5, else 0; 0 before the first preparation. */
    void update_latency();
    int compute_latency_samples() const;

    /** Owns the patch-name slot for the length of one load. */
    class PatchNameUpdater : public Receiver
    {
    public:
        ~PatchNameUpdater() override { unlink_from_all(); }
    };

    /** How often each kind of undo step was taken in this instance. */
    UserStats usage_stats;

    /** What the message thread's panic leaves to the audio thread's next chunk: the effect
        chain's panic and the recorder's held notes. */
    std::atomic<bool> _panic_requested { false };

    /** The decompositions this instance started; tear-down stops their workers. */
    DecompositionJobs _decompositions;
    static constexpr int decomposition_cancel_ms = 5000;

protected:
    void complete_mod_src_environment (ModSrcEnvironment& environment) const override;

private:
    void open_last_saved_file();
    void put_default_block_properties();
    void init_preset_library();
    void register_mod_src_kinds();
    void attach_parts();
    void init_synth();
    void init_the_synth();
    void set_synth_pitch_of_A (double hz);
    void set_synth_cpu_mode (double mode);
    void init_chains();
    void init_patch_folder();
    void read_last_save_time();

    /** The sample reaction and the latency reaction (through the message queue). */
    void connect_sample_and_latency_reactions();

    /** The panic before a state is set and the usage counter on every new undo transaction. */
    void connect_last_reactions();

    /** The chunk's events in order: a note-on above velocity 0 raises the held count (the first
        one arms the recorder), a note-off or a note-on at velocity 0 lowers it. */
    void AT_count_held_notes (const juce::MidiBuffer& midi) noexcept;

    /** The MIDI chain for one chunk: its blocks, and in a panic chunk the panic's note-offs
        ahead of what the blocks let through. The first chunk of a panic resets the blocks
        first; a key started since then is spared by the note-offs of the later chunks, so what
        the player plays during the panic keeps sounding. */
    void AT_run_midi_chain (juce::MidiBuffer& midi, int num_samples) noexcept;

    /** While set, a preset load takes these bytes in place of its file's. */
    const juce::MemoryBlock* _patch_in_memory = nullptr;

    /** Keys (16 channels of 128) started since the running panic began: its later chunks send
        them no note-off. Audio thread. */
    std::bitset<16 * 128> _keys_started_in_panic;

    /** Usage counters, modulated values, modulations, setups and listeners, before the members go. */
    void tear_down_state();

    JUCE_DECLARE_NON_COPYABLE (TheModel)
};

} // namespace tlvn
