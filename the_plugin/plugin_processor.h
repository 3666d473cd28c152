#pragma once

#include "core/message_thread_access.h"
#include "core/release_pool.h"
#include "core/signal.h"
#include "core/the_log.h"
#include "core/triple_buffer.h"
#include "core/user_message.h"
#include "dsp/midi/rpn_detector.h"
#include "dsp/playhead.h"
#include "modulation/mpe_instrument.h"
#include "state/settings_file.h"
#include "state/tlvn_undo_manager.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace tlvn
{

class Model;

/** The message thread's rights through an instance's destruction, taken by the first destructor
    that runs and given back by this, the processor's first base, after everything else has gone.
    A host may destroy the instance on a thread of its own. */
class TeardownAccess
{
protected:
    std::optional<MessageThreadAccess> _teardown_access;
};

/** The host-facing processor of one instance, shared by every product built on this engine: it
    declares the buses, counts and logs the open instances, holds what the instance shares with
    its model and editor (release pool, settings, undo manager, transport snapshot, message
    line, bypass parameter, MPE instrument), runs the start-up self-checks, answers the host's
    questions and hands host state to the model. The settings are reloaded every second.

    The product processor derives from it, builds the model (returned by `get_model`), returns
    `_bypass_param` from `getBypassParameter`, creates `_mpe_instrument` and renders in
    `processBlock`. Construction (through `createPluginFilter`), destruction and the state calls
    may come on any thread: off the message thread they run with the message thread's rights
    (`MessageThreadAccess`). Host parameter changes off the message thread are stored and
    announced there later. */
class PluginProcessor
    : private TeardownAccess
    , public juce::AudioProcessor
    , public juce::VST3ClientExtensions
    , public Logging
    , public Receiver
    , public juce::Timer
{
public:
    PluginProcessor();
    ~PluginProcessor() override;

    const juce::String getName() const override;

    /** Prepares the model for the rate, then sets the latency the model asks for at that rate:
        here, on the host's thread inside its activation, is where a host reads the latency
        afterwards. The block size is not used, the model renders in chunks of
        `_max_chunk_size`; the grid of those chunks starts again here. */
    void prepareToPlay (double sample_rate, int samples_per_block) override;

    /** The host has deactivated the instance: a latency asked for from now on waits for the next
        activation, with no announcement. */
    void releaseResources() override;

    /** The audio callback: takes the host transport, feeds the MIDI
        to the MPE instrument while a display watches it (data entry that completes an (N)RPN
        withheld) and publishes its notes when they changed, and renders through the model on
        a grid of `_max_chunk_size` samples counted from the last prepareToPlay or reset,
        whatever the host's block size: at each grid point the model renders the whole chunk,
        with the events of this block that lie in it re-timed to it, and the host's blocks
        take their samples from the rendered chunk. An event that arrives after its chunk was
        rendered (in a later block than the chunk's grid point) comes at the start of the next
        chunk. So a patch renders the same samples in blocks of any size whenever its events
        and parameter changes reach it at grid points, and host blocks that are multiples of
        the chunk render exactly as chunks of their own. Host parameters are read at grid
        points. The model renders even when bypassed; its output reaches the host unless the
        bypass parameter is at 0.5 or above. Denormals are off for the call, and the MIDI
        buffer is empty on return. Audio thread. */
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    /** Leaves audio and MIDI as the host passed them. */
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return true; }
    bool isMidiEffect() const override { return false; }

    /** Asks the model to stop all sound; the audio thread's next block starts the chunk grid
        again at its first sample (what is left of the chunk rendered last is dropped). */
    void reset() override;

    /** The product's editor, from `create_plugin_ui`; the host owns it. */
    juce::AudioProcessorEditor* createEditor() override { return create_plugin_ui(); }
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return program_name; }
    void changeProgramName (int, const juce::String&) override {}

    /** The host blob of the model's state owner, in the form the model asks for. Any thread:
        with the message thread's rights, so a save that comes during a load on another thread
        waits for it. */
    void getStateInformation (juce::MemoryBlock& dest) override;

    /** Logged, then handed unchanged to the model on the calling thread, with the message
        thread's rights: the state is applied when this returns. */
    void setStateInformation (const void* data, int size) override;

    /** Supported: no channels on either side, or a stereo output with no input channels. */
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** A new editor for this instance, owned by the caller; the product builds its own. Message
        thread. */
    virtual juce::AudioProcessorEditor* create_plugin_ui() = 0;

    /** The instance's model; the product processor builds it. */
    virtual std::shared_ptr<Model> get_model() const = 0;
    /** The same model without a count of its own: it lives as long as the processor, so the
        audio thread's blocks take no reference and never touch its count. */
    virtual Model* AT_get_model() const noexcept = 0;

    /** The notes of the MPE instrument as the editor's MPE display reads them: the newest
        `capacity` held notes (all of them, unless more are held), oldest first. */
    struct MpeNotes
    {
        static constexpr int capacity = 128;
        std::array<juce::MPENote, capacity> notes {};
        int num_notes = 0;
        /** The instrument's change count when these were taken. */
        std::uint32_t changes = 0;
    };

    /** Message thread: a display starts (true) or stops (false) watching. The MIDI reaches the
        MPE instrument only while one watches. Each change has the audio thread let the held
        notes go at its next block, so a display never starts from notes whose end it could not
        see. */
    void watch_mpe_display (bool watching);

    /** Message thread (a display's timer): the notes the audio thread published last. Never
        waits. */
    const MpeNotes& read_mpe_notes() noexcept
    {
        _mpe_notes.update();
        return _mpe_notes.front();
    }

    /** Runs after each settings reload. */
    virtual void on_timer_callback() {}

    /** Reloads the settings, then runs `on_timer_callback`. */
    void timerCallback() override;

    /** One stereo output bus named "Output", no input. */
    static BusesProperties bus_declaration();

    static constexpr const char* program_name = "USE PRESET CHOOSER IN PLUGIN";
    static constexpr int timer_period_ms = 1000;
    static constexpr int chunk_midi_reserve_bytes = 512;
    /** Room for the events that arrive after their chunk was rendered (blocks shorter than a
        chunk), until the next grid point. */
    static constexpr int late_midi_reserve_bytes = 2048;

    /** Room for the model's panic in one chunk: a note-off for every key, each stored as its
        position, its length and three bytes. */
    static constexpr int panic_midi_bytes = 128 * int (sizeof (juce::int32) + sizeof (juce::uint16) + 3);

private:
    /** Counts this instance before any member exists, so the load line comes first. */
    const bool _registered;

public:
    juce::SharedResourcePointer<ReleasePool> _release_pool;
    SettingsFile _settings;
    std::shared_ptr<TlvnUndoManager> _undo_manager_ptr;
    TlvnUndoManager* const _undo_manager;
    int _max_chunk_size = 32;
    /** Whether the model renders on the grid; off only for a benchmark to set the grid beside
        chunks cut at each block's end (how blocks rendered before) in one run. Set before
        processing starts. */
    bool _render_on_grid = true;
    int _num_voices = 24;
    std::shared_ptr<Playhead> _playhead;
    std::shared_ptr<UserMessage> _user_message;
    juce::MidiBuffer _chunk_midi;
    std::shared_ptr<juce::AudioParameterBool> _bypass_param;
    std::atomic<int> _num_open_editors { 0 };
    /** The height the editor had when it was last laid out in this instance, -1 before the first
        editor; a reopened editor takes it up again. Message thread. */
    int _last_editor_height = -1;
    /** The instrument the editor's MPE display shows: fed with the host's MIDI on the audio
        thread, which alone touches it once processing runs; its notes reach the display through
        `_mpe_notes`. */
    std::shared_ptr<MpeInstrument> _mpe_instrument;
    RpnDetector _rpn_detector;

    /** The latency the model asks to report: kept, and set as the processor's latency at the
        host's next activation (prepareToPlay), on the host's thread. A host reads the latency on
        a thread of its own; set from the message thread, the framework's plain field would be
        written while the host reads it. On the message thread while the host has the instance
        active, a change is announced as the framework's VST3 side announces one, a restart of
        the component for a changed latency, after which the host deactivates and reactivates
        the instance and asks for the latency. Outside a VST3 host (no component handler: the
        processor hosted in this process) the latency is set at once, on the message thread. */
    void set_latency_samples (int samples);

    /** The latency last asked for; readable on any thread. */
    std::atomic<int> _latency_samples { 0 };

    /** The VST3 side hands over the host's component handler: kept, with a reference of its
        own, for the latency announcement. */
    void setIComponentHandler (Steinberg::FUnknown* handler) override;

protected:
    /** The product processor's destructor calls it first, so its members go with the message
        thread's rights too; the base's destructor calls it when no product did. */
    void take_teardown_access();

private:
    void AT_feed_mpe_instrument (const juce::MidiBuffer& midi);

    /** The host's component handler, or null; replaced under the lock (the host's thread may
        hand it over while the message thread announces). */
    Steinberg::FUnknown* _component_handler = nullptr;
    juce::SpinLock _component_handler_lock;

    /** True from the end of prepareToPlay to releaseResources: a latency change then needs the
        host to reactivate the instance. */
    std::atomic<bool> _active { false };

    /** The length of the chunk rendered last, and its samples that no block has taken yet (0 at
        a grid point). Audio thread (and prepareToPlay, while the host renders nothing). */
    int _chunk_rendered = 0;
    int _chunk_left = 0;
    /** Events that arrived after their chunk was rendered, for the start of the next one. */
    juce::MidiBuffer _late_midi;
    /** Set by reset: the next block starts the grid again. */
    std::atomic<bool> _grid_restart { false };

    TripleBuffer<MpeNotes> _mpe_notes;
    int _mpe_watchers = 0; // message thread
    std::atomic<bool> _mpe_watched { false };
    std::atomic<bool> _mpe_restart { false };
    std::uint32_t _mpe_published_changes = 0; // audio thread

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginProcessor)
};

} // namespace tlvn
