// The model's audio loop on a whole instance: the loading filter and mute, the held notes that
// arm the recorder, the MIDI chain's all-notes-off panic, the panic the message thread leaves to
// the next chunk, and a chunk's cost in allocations.

#include "blocks/block_chain.h"
#include "resynth/decomposer.h"
#include "resynth/nmf_set.h"
#include "state/the_state.h"
#include "the_plugin/the_model.h"
#include "the_plugin/the_out.h"
#include "the_plugin/the_plugin_state.h"
#include "the_plugin/the_processor.h"
#include "the_plugin/the_synth.h"
#include "the_plugin/the_voice.h"
#include "support/allocation_counter.h"
#include "support/log_capture.h"
#include "support/real_notes.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

namespace tlvn
{
namespace model_audio_loop_test
{

/** A MIDI block that records what the chain gives it. */
struct SpyMidiBlock : VoiceBlock
{
    explicit SpyMidiBlock (BlockModel* model)
        : VoiceBlock ("midi_SPY_1", "SPY", "SPY", "Spy", "SPY", 1, 0, "Records its calls.", nullptr, "", {}, {}, model)
    {
    }

    juce::Array<ParamDef> get_generic_param_defs() const override { return {}; }
    juce::NamedValueSet get_default_properties() const override { return {}; }

    void process_midi (juce::MidiBuffer& midi, int, bool chain_on) override
    {
        ++calls;
        events += midi.getNumEvents();
        last_chain_on = chain_on;
    }
    void on_midi_panic() override { ++panics; }

    int calls = 0, events = 0, panics = 0;
    bool last_chain_on = false;
};

/** An instance prepared at a rate, rendered chunk by chunk on the test's thread as the host's
    audio thread would. */
struct Instance
{
    explicit Instance (double rate = 48000.0)
    {
        processor.setRateAndBufferSizeDetails (rate, 32);
        processor.prepareToPlay (rate, 32);
        midi.ensureSize (PluginProcessor::chunk_midi_reserve_bytes + PluginProcessor::panic_midi_bytes);

        // The default patch a new instance loads ends with 16 chunks of all-notes-off.
        for (int i = 0; i < BlockChain::panic_chunks; ++i)
            chunk();
    }

    ~Instance() { processor.releaseResources(); }

    void note_on (int channel, int key, int position = 0, float velocity = 0.8f)
    {
        midi.addEvent (juce::MidiMessage::noteOn (channel, key, velocity), position);
    }
    void note_off (int channel, int key, int position = 0)
    {
        midi.addEvent (juce::MidiMessage::noteOff (channel, key), position);
    }

    void chunk (int n = 32) { model.AT_render_next_block (midi, n); }

    /** The voice playing the key on the channel, or null. */
    TheVoice* voice_of (int channel, int key) const
    {
        for (auto* voice : model._synth->_the_voices)
            if (voice->_note_state.load() == Voice::note_playing && voice->_midi_channel.load() == channel
                && voice->_initial_note.load() == key)
                return voice;
        return nullptr;
    }

    int num_playing() const
    {
        int count = 0;
        for (auto* voice : model._synth->_the_voices)
            count += voice->_note_state.load() == Voice::note_playing ? 1 : 0;
        return count;
    }

    /** Puts a spy block into the MIDI chain's sequence; the audio side adopts it next chunk. */
    std::shared_ptr<SpyMidiBlock> add_midi_spy()
    {
        auto spy = std::make_shared<SpyMidiBlock> (&model);
        auto sequence = model._midi_chain->_sequence.get_next()->get_copy_as_next();
        sequence->_blocks.push_back (spy.get());
        model._midi_chain->_sequence.set_next (sequence);
        spies.push_back (spy);
        return spy;
    }

    void remove_spies()
    {
        model._midi_chain->_sequence.set_next (std::make_shared<FxSequence>());
        chunk();
    }

    TheProcessor processor;
    TheModel& model = *processor._model;
    juce::MidiBuffer midi;
    std::vector<std::shared_ptr<SpyMidiBlock>> spies;
};

TEST (ModelAudioLoop, AChunkWithoutSamplesTouchesNoAudioAndStillEmptiesTheMidi)
{
    Instance f;
    f.model._out_buffer.left()[0] = 0.5f;
    f.note_on (2, 60);

    f.chunk (0);

    EXPECT_EQ (f.model._out_buffer.left()[0], 0.5f);
    EXPECT_TRUE (f.midi.isEmpty());
    EXPECT_EQ (f.num_playing(), 0);
    EXPECT_EQ (f.model._last_note_grabber.held_notes.load(), 1);
}

TEST (ModelAudioLoop, WhileAPresetLoadsNotesAreDroppedAndTheRestPasses)
{
    Instance f;
    auto spy = f.add_midi_spy();
    f.chunk();

    f.model.is_loading_patch.store (true);
    f.note_on (2, 60, 0);
    f.note_off (3, 61, 4);
    f.midi.addEvent (juce::MidiMessage::controllerEvent (2, 74, 100), 5);
    f.midi.addEvent (juce::MidiMessage::channelPressureChange (2, 90), 6);
    f.chunk();

    EXPECT_EQ (spy->events, 2); // the controller and the pressure reach the chain
    EXPECT_EQ (f.model._synth->_mpe_memory.timbre[2], 100);
    EXPECT_EQ (f.model._synth->_mpe_memory.pressure[2], 90);
    EXPECT_EQ (f.num_playing(), 0);
    EXPECT_EQ (f.model._last_note_grabber.held_notes.load(), 0);

    f.model.is_loading_patch.store (false);
    f.note_on (2, 60, 0);
    f.chunk();
    EXPECT_NE (f.voice_of (2, 60), nullptr);
    EXPECT_EQ (f.model._last_note_grabber.held_notes.load(), 1);
    f.remove_spies();
}

TEST (ModelAudioLoop, TheFirstNoteFromSilenceArmsTheRecorder)
{
    Instance f;
    auto& recorder = f.model._last_note_grabber;

    f.note_off (2, 50, 1); // nothing held: stays at 0
    f.note_on (2, 60, 3);
    f.note_on (3, 64, 10);
    f.chunk();
    EXPECT_EQ (recorder.held_notes.load(), 2);
    EXPECT_EQ (recorder.start_offset, 3);
    EXPECT_EQ (recorder.write_position.load(), 32 - 3);

    f.note_off (2, 60, 0);
    f.midi.addEvent (juce::MidiMessage::noteOn (3, 64, (juce::uint8) 0), 2); // velocity 0 ends it too
    f.note_off (4, 70, 3);
    f.chunk();
    EXPECT_EQ (recorder.held_notes.load(), 0);

    f.note_on (2, 62, 7);
    f.chunk();
    EXPECT_EQ (recorder.start_offset, 7);
    EXPECT_EQ (recorder.write_position.load(), 32 - 7);
}

TEST (ModelAudioLoop, AMidiPanicSendsAllNotesOffOneChannelPerChunkAndSparesWhatIsPlayedMeanwhile)
{
    Instance f;
    auto spy = f.add_midi_spy();
    f.note_on (16, 60);
    f.note_on (2, 62);
    f.note_on (5, 71);
    f.chunk();
    ASSERT_NE (f.voice_of (16, 60), nullptr);
    ASSERT_NE (f.voice_of (2, 62), nullptr);
    ASSERT_NE (f.voice_of (5, 71), nullptr);
    const int calls_before = spy->calls;

    // As after a change of the MIDI chain: only the MIDI panic, the synthesizer is left alone.
    // Keys played during the panic, on channels whose note-offs come later, and one on the
    // channel and in the chunk of its note-offs, keep sounding; one released meanwhile does not
    // come back; a held key played before the panic still ends.
    f.model._midi_chain->_panic_countdown.store (BlockChain::panic_chunks);
    for (int chunk = 1; chunk <= 16; ++chunk)
    {
        if (chunk == 1)
            f.note_on (5, 70, 3);
        if (chunk == 4)
        {
            f.note_on (3, 64, 0);
            f.note_off (3, 64, 20);
        }
        if (chunk == 7)
            f.note_on (10, 50, 0); // the chunk of channel 10's note-offs
        f.chunk();

        EXPECT_EQ (f.voice_of (16, 60) == nullptr, chunk >= 1) << chunk;
        EXPECT_EQ (f.voice_of (2, 62) == nullptr, chunk >= 15) << chunk;
        EXPECT_EQ (f.voice_of (5, 71) == nullptr, chunk >= 12) << chunk;
        EXPECT_NE (f.voice_of (5, 70), nullptr) << chunk;
        EXPECT_EQ (f.voice_of (3, 64), nullptr) << chunk;
        EXPECT_EQ (f.voice_of (10, 50) != nullptr, chunk >= 7) << chunk;
        EXPECT_EQ (spy->panics, 1) << chunk; // told once, before the first chunk's events
        EXPECT_EQ (spy->calls, calls_before + chunk) << chunk;
    }
    EXPECT_EQ (f.model._midi_chain->_panic_countdown.load(), 0);

    f.note_on (6, 72);
    f.chunk();
    EXPECT_EQ (spy->calls, calls_before + 17);
    EXPECT_NE (f.voice_of (6, 72), nullptr);
    EXPECT_NE (f.voice_of (5, 70), nullptr);
    EXPECT_EQ (spy->panics, 1);

    // A panic that starts over forgets the keys the one before spared.
    f.model._midi_chain->_panic_countdown.store (BlockChain::panic_chunks);
    for (int chunk = 1; chunk <= 16; ++chunk)
        f.chunk();
    EXPECT_EQ (f.num_playing(), 0);
    EXPECT_EQ (spy->panics, 2);
    f.remove_spies();
}

TEST (ModelAudioLoop, NotesPlayedRightAfterALoadSound)
{
    const test::TempFolder folder;
    const struct
    {
        const char* what;
        std::function<void (Instance&)> load;
    } loads[] = {
        { "a preset file loaded while playing",
          [&] (Instance& f)
          {
              const auto file = folder.file ("Preset.gravok");
              ASSERT_TRUE (f.model._state->save_state_as_file (file, false));
              ASSERT_TRUE (f.model.set_plugin_state_from_file (file, false));
          } },
        { "a host state set while playing",
          [] (Instance& f)
          {
              juce::MemoryBlock state;
              f.processor.getStateInformation (state);
              f.processor.setStateInformation (state.getData(), (int) state.getSize());
          } },
    };

    for (const auto& load : loads)
    {
        SCOPED_TRACE (load.what);
        Instance f;
        for (int i = 0; i < 8; ++i)
            f.chunk();
        load.load (f);

        // In the first chunk after the load, on the channel whose note-offs come first and on
        // one whose come last.
        f.note_on (16, 60, 0);
        f.note_on (1, 64, 7);
        float peak = 0.0f;
        for (int chunk = 0; chunk < 3 * BlockChain::panic_chunks; ++chunk)
        {
            f.chunk();
            EXPECT_NE (f.voice_of (16, 60), nullptr) << "chunk " << chunk;
            EXPECT_NE (f.voice_of (1, 64), nullptr) << "chunk " << chunk;
            for (int i = 0; i < 32; ++i)
                peak = std::max (peak, std::abs (f.model._out_buffer.left()[i]));
        }
        EXPECT_GT (peak, 1e-3f) << "the notes after the load are not heard";
    }
}

TEST (ModelAudioLoop, TheMessageThreadsPanicIsCarriedOutByTheNextChunk)
{
    Instance f;
    f.note_on (2, 60);
    f.note_on (3, 64);
    f.chunk();
    ASSERT_EQ (f.model._last_note_grabber.held_notes.load(), 2);
    f.model._fx1_chain->_panic_countdown.store (0);

    f.model.panic();

    // Nothing of the audio thread's is touched yet.
    EXPECT_EQ (f.model._midi_chain->_panic_countdown.load(), BlockChain::panic_chunks);
    EXPECT_EQ (f.model._last_note_grabber.held_notes.load(), 2);
    EXPECT_EQ (f.model._fx1_chain->_panic_countdown.load(), 0);

    f.chunk();
    EXPECT_EQ (f.model._last_note_grabber.held_notes.load(), 0);
    EXPECT_EQ (f.model._fx1_chain->_panic_countdown.load(), BlockChain::panic_chunks);
    EXPECT_EQ (f.num_playing(), 0);
    EXPECT_FALSE (f.model._panic_requested.load());
}

TEST (ModelAudioLoop, ChunksAllocateNothingWithOrdinaryMidiSystemExclusiveOrAPanic)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "the allocation counter is off in this build";

    Instance f;
    const juce::uint8 sysex[] = { 0xf0, 0x7e, 0x7f, 0x09, 0x01, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0xf7 };
    const auto fill = [&] (int round) {
        for (int i = 0; i < 4; ++i)
            f.note_on (2 + i, 48 + i, i * 5);
        f.midi.addEvent (juce::MidiMessage::pitchWheel (2, 9000 + round), 3);
        f.midi.addEvent (juce::MidiMessage::controllerEvent (3, 74, 20 + round), 4);
        f.midi.addEvent (juce::MidiMessage::channelPressureChange (4, 30 + round), 6);
        f.midi.addEvent (sysex, (int) sizeof (sysex), 8);
        for (int i = 0; i < 4; ++i)
            f.note_off (2 + i, 48 + i, 20 + i);
    };

    // Four notes held throughout while four more come and go in every chunk.
    for (int channel = 10; channel <= 13; ++channel)
        f.note_on (channel, 70 + channel);
    for (int round = 0; round < 8; ++round)
    {
        fill (round);
        f.chunk();
    }

    for (int round = 0; round < 8; ++round)
    {
        fill (round);
        test::AllocationCounter counter;
        f.chunk();
        EXPECT_EQ (counter.allocations(), 0) << round;
        EXPECT_EQ (counter.frees(), 0) << round;
    }

    // The held notes end before the panic; four are played again as it starts and held through
    // it (the panic spares them) while notes come and go in every chunk of the panic too.
    for (int channel = 10; channel <= 13; ++channel)
        f.note_off (channel, 70 + channel);
    f.chunk();

    f.model.panic();
    for (int chunk = 0; chunk < BlockChain::panic_chunks; ++chunk)
    {
        fill (chunk);
        if (chunk == 0)
            for (int channel = 10; channel <= 13; ++channel)
                f.note_on (channel, 70 + channel);
        test::AllocationCounter counter;
        f.chunk();
        EXPECT_EQ (counter.allocations(), 0) << "panic chunk " << chunk;
        EXPECT_EQ (counter.frees(), 0) << "panic chunk " << chunk;
    }
}

TEST (ModelAudioLoop, TheTimerWritesTheRecordersFullBufferLineOnce)
{
    Instance f;
    test::LogCapture capture;
    f.model._last_note_grabber.overflow_pending.store (true);
    f.model.timerCallback();
    f.model.timerCallback();
    EXPECT_EQ (capture.texts().joinIntoString ("\n").indexOf ("reached end of recording buffer"),
               capture.texts().joinIntoString ("\n").lastIndexOf ("reached end of recording buffer"));
    EXPECT_TRUE (capture.texts().joinIntoString ("\n").contains ("reached end of recording buffer"));
}

#ifdef TLVN_PITCH_NOTES_DIR

/** The first real note of the given family, decomposed as a user's dropped sample is. */
std::shared_ptr<NMFSet> decomposed_real_note (const juce::String& family)
{
    for (const auto& note : test::read_real_notes())
        if (note.family == family)
        {
            Decomposer decomposer;
            return decomposer.create_decomposition_v2 (note.file, 1);
        }
    return nullptr;
}

TEST (ModelAudioLoop, ARealNoteSoundsAndTheLoadingMuteFollowsTheRecorderAndMeters)
{
    const auto set = decomposed_real_note ("piano");
    ASSERT_TRUE (set != nullptr && set->is_valid());

    Instance f;
    auto& model = f.model;

    // The sample reaction builds the playback sample off the message thread and tells when the
    // voices get it.
    bool changed = false;
    Receiver watcher;
    model._on_sample_changed.connect (&watcher, [&] { changed = true; });
    model._plugin_state->get_value_tree().setProperty ("NMFSET_1", set->get_as_var(), nullptr);
    ASSERT_TRUE (test::run_message_loop_until ([&] { return changed; }));
    ASSERT_NE (model._nmf_set_1, nullptr);
    EXPECT_TRUE (model._nmf_set_1->is_valid());

    f.note_on (2, 60, 0, 1.0f);
    double energy = 0.0;
    for (int chunk = 0; chunk < 300; ++chunk) // 0.2 s
    {
        f.chunk();
        for (int i = 0; i < 32; ++i)
            energy += std::pow (model._out_buffer.left()[i], 2.0f);
    }
    EXPECT_GT (energy / (300 * 32), 1.0e-6) << "the note sounds";

    // Loading: the output ramps to silence over 20 ms, while what the recorder keeps and the
    // meters show is the signal before the mute.
    const int ramp = (int) std::floor (0.02f * 48000.0);
    auto& recorder = model._last_note_grabber;
    model.is_loading_patch.store (true);
    int muted_samples = 0;
    float recorded_peak = 0.0f;
    for (int chunk = 0; chunk < 40; ++chunk)
    {
        const int pos = recorder.write_position.load();
        f.chunk();
        int samples = 0;
        double rate = 0.0;
        const auto recording = recorder.get_recording (samples, rate);
        ASSERT_NE (recording, nullptr);
        for (int i = 0; i < 32; ++i, ++muted_samples)
        {
            const float expected_gain = muted_samples + 1 >= ramp ? 0.0f : 1.0f - float (muted_samples + 1) / float (ramp);
            const float recorded = recording->left()[pos + i];
            recorded_peak = std::max (recorded_peak, std::abs (recorded));
            ASSERT_NEAR (model._out_buffer.left()[i], recorded * expected_gain, 1.0e-5f) << muted_samples;
        }
    }
    EXPECT_GT (recorded_peak, 1.0e-3f);
    EXPECT_GT (model._out->_meter_l->_level.load(), 0.0f);

    // Loaded: the mute ramps back up over the same time and then leaves the output alone.
    model.is_loading_patch.store (false);
    for (int chunk = 0; chunk < ramp / 32 - 1; ++chunk)
        f.chunk();
    EXPECT_EQ (model.load_mute_gain.countdown, ramp % 32 + 32);
    f.chunk();
    f.chunk();
    EXPECT_EQ (model.load_mute_gain.countdown, 0);
    EXPECT_EQ (model.load_mute_gain.current, 1.0f);
}

#endif

} // namespace
} // namespace tlvn
