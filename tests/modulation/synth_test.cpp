/*
 * Drives a Synth with MIDI and checks its voices, pitch bends, mono mode, global modulation
 * refresh, block splitting and allocations. The fixture delivers messages and renders blocks; the
 * tests then read the voices, the synth's own counters and a recorder source that counts the hooks
 * called on it. Subclasses override single virtuals where a test must force a decision or log a
 * call. Tests that need a voice still in its tail first slow its release by hand, since otherwise
 * the tail can end before the check.
 */
#include "modulation/synth.h"

#include "params/plugin_param.h"
#include "params/float_value.h"
#include "state/ids.h"
#include "state/vt_helpers.h"
#include "support/allocation_counter.h"
#include "support/fake_mod_src.h"
#include "support/synth_fixture.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <vector>

namespace tlvn
{
namespace synth_test
{

using test::SynthFixture;

juce::MidiMessage bend (int channel, int value) { return juce::MidiMessage::pitchWheel (channel, value); }
// The cast picks the overload that takes a velocity byte; a plain int would be ambiguous between
// that one and the float one.
juce::MidiMessage on (int channel, int note) { return juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100); }
juce::MidiMessage off (int channel, int note) { return juce::MidiMessage::noteOff (channel, note); }

TEST (Synth, PitchBendIsStoredPerChannelAndChannelOneReachesTheSources)
{
    SynthFixture f;
    struct Row
    {
        int channel, value;
        float expected;
    };
    // The expected value is (value - 8192) / 8192: 0x2000 gives 0, 0 gives -1, and 0x3FFF gives
    // 8191 / 8192, so the upward bend stops just short of 1.
    for (const auto& row : { Row { 2, 0x2000, 0.0f }, Row { 2, 0x3FFF, 8191.0f / 8192.0f }, Row { 2, 0, -1.0f },
                             Row { 16, 0x3FFF, 8191.0f / 8192.0f }, Row { 1, 0, -1.0f }, Row { 1, 0x2000, 0.0f } })
    {
        // A copy of all channels, so the loop below can show that a bend changes no channel but
        // its own.
        const auto before = f.synth._pitch_bends;
        const int wheel_before = f.recorder->wheel_changes;
        f.send (bend (row.channel, row.value));

        EXPECT_EQ (f.synth.get_pitch_bend (row.channel), row.expected) << row.channel << " " << row.value;
        for (int c = 0; c < Synth::num_channels; ++c)
            if (c != row.channel)
                EXPECT_EQ (f.synth._pitch_bends[(size_t) c], before[(size_t) c]) << "channel " << c;
        // The recorder's counter runs on over the rows, so only the difference tells whether this
        // bend reached the sources.
        EXPECT_EQ (f.recorder->wheel_changes - wheel_before, row.channel == 1 ? 1 : 0);
        if (row.channel == 1)
            EXPECT_EQ (f.recorder->last_wheel, row.expected);
    }

    // Unlike a bend, a controller on a channel other than 1 does reach the sources.
    f.send (juce::MidiMessage::controllerEvent (5, 74, 12));
    EXPECT_EQ (f.recorder->controllers, 1); // once, not twice through the framework's own dispatch
    EXPECT_EQ (f.recorder->last_controller, 74);
}

/** A modulated parameter whose global sums follow one source's aggregate value. */
struct GlobalProbe
{
    // The source member is built by its own initialiser before this body runs, so the offset
    // computer can already share it. The registry's list of modulated parameters is replaced by
    // one that holds just this parameter.
    explicit GlobalProbe (ParamRegistry& registry)
    {
        auto node = VTHelpers::make_unique_value_tree (ID::DYN_PARAM);
        auto value = std::make_shared<ValueTreeParameter> (node, ParamDescription(), nullptr, "");
        param = std::make_shared<PluginParam> (ParamDescription(), value, 24);
        // With one source at depth 1 the aggregate sum equals the source's aggregate value, which
        // lets the test compare the two directly.
        param->modulated_value._offset_computer.set_next (std::make_shared<ModValueOffsetComputer> (
            juce::Array<std::shared_ptr<IModSrc>> { source }, juce::Array<std::shared_ptr<ModulationDepthParam>> { test::make_depth (1.0f) }));
        auto list = std::make_shared<ParamRegistry::ParamList>();
        list->add (param);
        registry._modulated_params.set_next (list);
    }

    std::shared_ptr<test::FakeModSrc> source = std::make_shared<test::FakeModSrc>();
    std::shared_ptr<PluginParam> param;
};

TEST (Synth, TheGlobalRefreshRestartsItsCountdownAt32)
{
    struct Row
    {
        int start;
        std::vector<int> subblocks;
        std::vector<bool> refreshed;
        int end;
    };
    // The countdown is in samples and a refresh sets it back to 32 without carrying the overshoot:
    // 20 - 32 is below 0, so it refreshes and ends at 32, not at 20. From 32, two sub-blocks of 16
    // refresh at the second; from 64, one of 32 leaves 32 and no refresh.
    for (const auto& row : { Row { 20, { 32 }, { true }, 32 }, Row { 32, { 16, 16 }, { false, true }, 32 },
                             Row { 1, { 1 }, { true }, 32 }, Row { 64, { 32 }, { false }, 32 } })
    {
        SynthFixture f;
        GlobalProbe probe (*f.registry);
        f.registry->_global_samples_to_update = row.start;
        for (size_t i = 0; i < row.subblocks.size(); ++i)
        {
            // Each sub-block gets a value of its own, 0.1 and then 0.2, so a sum left from before
            // cannot pass for a fresh one.
            probe.source->aggregate = float (i + 1) * 0.1f;
            f.run ({}, row.subblocks[i]);
            EXPECT_EQ (probe.param->modulated_value._agg_sum.load() == float (i + 1) * 0.1f, row.refreshed[i])
                << "start " << row.start << " sub-block " << i;
        }
        EXPECT_EQ (f.registry->_global_samples_to_update, row.end) << "start " << row.start;
    }
}

/** A synthesizer whose surplus rule the test sets. */
struct SurplusSynth : Synth
{
    using Synth::Synth;
    // The overrides return plain fields, so one voice is enough to play out a surplus that would
    // otherwise take many notes.
    bool too_many_voices() override { return too_many; }
    SynthVoice* find_voice_for_fast_tailout (SynthVoice*) override { return chosen; }
    bool remember_last_mpe_on_channel() override { return remember; }

    bool too_many = false, remember = false;
    // Not owned; points at one of the synth's own voices.
    SynthVoice* chosen = nullptr;
};

TEST (Synth, ASurplusVoiceIsTailedOutUnlessItsEnvelopeIsIdle)
{
    for (const bool idle : { true, false })
    {
        test::SynthFixtureT<SurplusSynth> f;
        f.send (on (2, 60));
        auto& v = f.voice (0);
        ASSERT_EQ (v._env.stage.load(), AnalogADSR::sustain);
        v._env.release_coef = 0.999; // a release that outlasts the sub-block
        v._env.release_base = 0.0;
        // Sets up the moment when the envelope has finished but the voice still holds its note.
        if (idle)
            v._env.stage.store (AnalogADSR::idle);

        // Set only after the note sounds, so the surplus rule acts on a running voice in the next
        // block and not on the note's start.
        f.synth.too_many = true;
        f.synth.chosen = &v;
        f.run();

        if (idle)
        {
            EXPECT_FALSE (v.isActive()); // ended by its own idle envelope, not tailed out
            EXPECT_FALSE (v._env.fast_release);
        }
        else
        {
            EXPECT_TRUE (v.isActive());
            // Tailing out means the release stage with the fast flag set; the voice stays active
            // until that tail has ended.
            EXPECT_EQ (v._env.stage.load(), AnalogADSR::release);
            EXPECT_TRUE (v._env.fast_release);
        }
    }
}

TEST (Synth, PreparingTwiceAtTheSameRateTurnsNoVoiceOff)
{
    SynthFixture f;
    f.send (on (2, 60));
    f.send (on (3, 64));
    ASSERT_EQ (f.count_active(), 2);

    // The voices already run at this rate, so preparing again must leave held notes alone.
    f.synth.prepare_to_play (48000.0);
    EXPECT_EQ (f.count_active(), 2);
    EXPECT_EQ (f.synth.get_num_sounding(), 2);

    // A new rate releases every note; the tails end at the new rate.
    f.synth.prepare_to_play (44100.0);
    // Voices without a note must get the new rate too, or a later note on them would run its
    // envelope at the old one.
    for (auto* v : f.synth._voices)
    {
        EXPECT_EQ (v->_env.sample_rate, 44100.0);
        EXPECT_NE (v->_note_state.load(), Voice::note_playing);
    }
    f.run();
    EXPECT_EQ (f.count_active(), 0);
    EXPECT_EQ (f.synth.get_num_sounding(), 0);
}

TEST (Synth, AFullPoolIgnoresANewNote)
{
    SynthFixture f;
    juce::MidiBuffer midi;
    // One note for each of the 24 voices. The channels run from 2 to 16 and start again at 2 for
    // the sixteenth note, while the pitches 30 to 53 are all different.
    for (int i = 0; i < 24; ++i)
        midi.addEvent (on (2 + i % 15, 30 + i), 0);
    f.run (midi);
    ASSERT_EQ (f.count_active(), 24);

    std::array<int, 24> notes {};
    for (int i = 0; i < 24; ++i)
        notes[(size_t) i] = f.voice (i).get_note().initialNote;

    // Pitch 100 lies outside 30 to 53, so a voice that was taken over would show in the comparison
    // below.
    f.send (on (5, 100));
    EXPECT_EQ (f.count_active(), 24);
    EXPECT_EQ (f.synth.get_num_sounding(), 24);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ (f.voice (i).get_note().initialNote, notes[(size_t) i]) << "voice " << i;
}

TEST (Synth, NotesWithoutPressureTakeTheRememberedValuesOnlyWhenAsked)
{
    for (const bool remember : { false, true })
    {
        test::SynthFixtureT<SurplusSynth> f;
        // Must be set before the note, because the remembered values go into the note as it
        // starts.
        f.synth.remember = remember;
        f.synth._mpe_memory.pressure[1] = 100;
        f.synth._mpe_memory.pressure[3] = 50; // together beyond 127: capped
        f.synth._mpe_memory.timbre[3] = 20;

        f.send (on (3, 60));
        const auto& note = f.voice (0).get_note();
        // Channel 1 and the note's own channel add up: 100 + 50 = 150, capped at 127 and then
        // widened to 14 bits. Without the memory a note starts at pressure 0 and at the timbre's
        // centre, 8192.
        EXPECT_EQ (note.pressure.as14BitInt(), remember ? RememberMPE::widen (127) : 0);
        EXPECT_EQ (note.timbre.as14BitInt(), remember ? RememberMPE::widen (20) : 8192);
        EXPECT_EQ (f.voice (0)._midi_channel.load(), 3);
        EXPECT_EQ (f.voice (0)._initial_note.load(), 60);
        EXPECT_EQ (f.synth.get_last_started_voice(), 0);
    }
}

struct MonoFixture : SynthFixture
{
    // A glide of 0.1 s at 48000 Hz lasts 4800 steps, the number the legato test expects.
    MonoFixture()
    {
        synth._mono._on = true;
        synth._mono._sample_rate = 48000.0;
        synth._mono.set_glide_time (0.1);
    }
};

TEST (Synth, MonoReleasingTheCurrentKeyMovesToTheNearestHeldPitch)
{
    MonoFixture f;
    f.send (on (2, 60));
    f.send (on (3, 64));
    f.send (on (4, 67));
    auto& mono = f.synth._mono;
    // The first key's voice, index 0, carries the sound. Later keys are held by voices of their
    // own, and the current index names the one whose pitch is played.
    ASSERT_EQ (mono._mono_voice, 0);
    ASSERT_EQ (mono._current, 2);
    ASSERT_EQ (mono._num_held, 3);

    f.send (off (4, 67));
    // From 67 the distance to 64 is 3 and to 60 it is 7, so the voice that holds 64 becomes
    // current.
    EXPECT_EQ (mono._current, 1); // E, nearer to G than C
    EXPECT_EQ (mono._num_held, 2);
    EXPECT_FALSE (f.voice (2).isActive());
    EXPECT_TRUE (f.voice (0).isActive());
    EXPECT_EQ (f.recorder->stopped[0], 0); // the mono voice goes on without a note stop

    // Releasing C (the mono voice's own key) while E is held keeps the mono voice sounding.
    f.send (off (2, 60));
    EXPECT_EQ (f.recorder->stopped[0], 0);
    EXPECT_TRUE (f.voice (0).isActive());
    EXPECT_EQ (mono._num_held, 1);

    // The last key lets go: the mono voice gets its note stop and ends.
    f.send (off (3, 64));
    EXPECT_EQ (mono._num_held, 0);
    EXPECT_EQ (f.recorder->stopped[0], 1);
    f.run();
    EXPECT_EQ (f.count_active(), 0);
    EXPECT_EQ (f.synth.get_num_sounding(), 0);
    // The index is cleared only once the tail has ended in the run above, not at the note stop.
    EXPECT_EQ (mono._mono_voice, -1);
}

TEST (Synth, MonoTieGoesToTheLowerVoiceIndex)
{
    MonoFixture f;
    f.send (on (2, 60));
    f.send (on (3, 68));
    f.send (on (4, 64)); // 4 semitones from both
    f.send (off (4, 64));
    // 64 is 4 away from both 60 and 68, so the choice falls to voice 0 over voice 1.
    EXPECT_EQ (f.synth._mono._current, 0);
}

TEST (Synth, MonoRetriggerRules)
{
    {
        MonoFixture f; // without legato every new key restarts the mono voice and the glide jumps
        f.send (on (2, 60));
        f.send (on (3, 64));
        f.send (on (4, 67));
        // Three restarts for three keys: the first key counts as well.
        EXPECT_EQ (f.recorder->retriggered[0], 3);
        EXPECT_EQ (f.synth._mono._glide.current, 67.0);
        EXPECT_FALSE (f.synth._mono._glide.is_ramping());
    }
    {
        MonoFixture f; // legato: overlapping keys glide and do not restart
        f.synth._mono._legato = true;
        f.send (on (2, 60));
        auto& m = f.voice (0);
        m._env.release_coef = 0.999; // a release that outlasts several sub-blocks
        m._env.release_base = 0.0;
        f.send (on (3, 64));
        // Still 0 after two keys: with legato neither the first key nor the overlapping one
        // restarts the voice.
        EXPECT_EQ (f.recorder->retriggered[0], 0);
        EXPECT_TRUE (f.synth._mono._glide.is_ramping());
        EXPECT_EQ (f.synth._mono._glide.target, 64.0);
        EXPECT_EQ (f.synth._mono._glide.steps_to_target, 4800);

        // Every key let go: the mono voice releases; a key pressed now restarts it.
        f.send (off (3, 64));
        f.send (off (2, 60));
        ASSERT_EQ (m._env.stage.load(), AnalogADSR::release);
        ASSERT_TRUE (m.isActive());
        f.send (on (5, 70));
        EXPECT_EQ (f.recorder->retriggered[0], 1);
        EXPECT_NE (m._env.stage.load(), AnalogADSR::release);
        // The new key reuses the releasing voice instead of making another one the mono voice.
        EXPECT_EQ (f.synth._mono._mono_voice, 0);
    }
}

TEST (Synth, ASecondNoteStopChangesNothing)
{
    SynthFixture f;
    f.send (on (2, 60));
    auto& v = f.voice (0);
    v._env.release_coef = 0.999; // a long tail
    v._env.release_base = 0.0;
    v.noteStopped (true);
    // The state after the first stop, kept to compare with the state after the second.
    const auto env = v._env;
    const int stopped = f.recorder->stopped[0];
    v.noteStopped (true);
    EXPECT_EQ (f.recorder->stopped[0], stopped);
    EXPECT_EQ (v._note_state.load(), Voice::note_released);
    EXPECT_EQ (v._env.stage.load(), env.stage.load());
    // A voice in its tail still counts as sounding, and the second stop must not take it off the
    // count.
    EXPECT_EQ (f.synth.get_num_sounding(), 1);

    v.noteStopped (false); // a forced stop of a released voice: nothing either
    EXPECT_TRUE (v.isActive());
}

TEST (Synth, AStopWithoutTailEndsTheVoiceAtOnce)
{
    SynthFixture f;
    f.send (on (2, 60));
    // Without a tail the voice leaves the sounding count within this call and the sources are told
    // to clear it; no block has to run in between.
    f.voice (0).noteStopped (false);
    EXPECT_FALSE (f.voice (0).isActive());
    EXPECT_EQ (f.synth.get_num_sounding(), 0);
    EXPECT_EQ (f.recorder->cleared[0], 1);
}

TEST (Synth, RandomMidiKeepsTheSoundingCountBalanced)
{
    for (const bool mono : { false, true })
    {
        SynthFixture f;
        f.synth._mono._on = mono;
        // Fixed seeds, one for each mode, so a failing chunk can be reproduced.
        std::mt19937 rng (mono ? 7u : 3u);
        for (int chunk = 0; chunk < 3000; ++chunk)
        {
            juce::MidiBuffer midi;
            const int events = std::uniform_int_distribution<int> (0, 6) (rng);
            for (int e = 0; e < events; ++e)
                test::add_random_midi_event (midi, rng);
            f.run (midi);
            const int sounding = f.synth.get_num_sounding();
            ASSERT_GE (sounding, 0);
            // The sounding count is kept apart from the voices' own state, so a note start or end
            // that misses it shows here. The assertion stops at the first bad chunk, since a lost
            // count would fail all later ones as well.
            ASSERT_EQ (sounding, f.count_active()) << "chunk " << chunk << (mono ? " mono" : " poly");
            if (mono)
            {
                // Each held flag is 0 or 1, so their sum must equal the counter kept beside them.
                int held = 0;
                for (const char h : f.synth._mono._held)
                    held += h;
                ASSERT_EQ (held, f.synth._mono._num_held);
                ASSERT_GE (f.synth._mono._num_held, 0);
            }
        }
    }
}

/** A voice whose note a test sets directly, past what MIDI could carry. */
struct NoteSettingVoice : test::TrivialVoice
{
    // Writes the note's bytes directly, so values from 0 to 255 can be tried, including channels
    // and pitches that no MIDI message can hold.
    void set_note (int channel, int note)
    {
        currentlyPlayingNote.midiChannel = (juce::uint8) channel;
        currentlyPlayingNote.initialNote = (juce::uint8) note;
    }
};

TEST (Synth, TheAudioThreadsNoteCheckAgreesWithTheFrameworks)
{
    NoteSettingVoice v;
    // The values lie on both sides of the limits of a valid note, channels 1 to 16 and pitches 0
    // to 127. Both checks must refuse 0, 17 and 255 as channel and 128 and 255 as pitch.
    const int channels[] = { 0, 1, 2, 15, 16, 17, 255 };
    const int notes[] = { 0, 1, 127, 128, 255 };
    for (const int channel : channels)
        for (const int note : notes)
        {
            v.set_note (channel, note);
            EXPECT_EQ (v.AT_holds_note(), v.isActive()) << "channel " << channel << " note " << note;
        }
}

TEST (Synth, NoteOffsWithoutNotesAndBadNumbersDoNoHarm)
{
    SynthFixture f;
    juce::MidiBuffer midi;
    for (int c = 1; c <= 16; ++c)
    {
        midi.addEvent (off (c, 0), 0);
        midi.addEvent (off (c, 127), 1);
        midi.addEvent (bend (c, 16383), 2);
        midi.addEvent (bend (c, 0), 3);
    }
    f.run (midi);
    EXPECT_EQ (f.synth.get_num_sounding(), 0);
    // Stops voices that hold no note. This must neither push the sounding count below 0 nor report
    // a stop to the sources.
    for (auto* v : f.synth._voices)
        v->noteStopped (false);
    EXPECT_EQ (f.synth.get_num_sounding(), 0);
    EXPECT_EQ (f.recorder->stopped[0], 0);
}

/** Logs each sub-block and each event in the order the block render reaches them, and whether
    another thread then finds the voice lock taken. */
struct SplitProbe : Synth
{
    using Synth::Synth;

    struct Step
    {
        int start, n; // n 0: an event at start
        bool locked;
    };

    void AT_render_voices (juce::AudioBuffer<float>& buffer, int start, int n) override
    {
        // Logged before the call to the base class, so the steps stand in the order they are
        // entered and the lock is tested as the step begins.
        steps.push_back ({ start, n, lock_taken() });
        Synth::AT_render_voices (buffer, start, n);
    }

    void handleMidiEvent (const juce::MidiMessage& m) override
    {
        // The time stamp is the event's sample position, which is compared with the start logged
        // for the framework's render.
        steps.push_back ({ (int) m.getTimeStamp(), 0, lock_taken() });
        Synth::handleMidiEvent (m);
    }

    // The lock can be entered again by the thread that holds it, so a try from the rendering
    // thread would succeed even when it is taken. A second thread gives the true answer, and
    // joining it before the return makes the result safe to read.
    bool lock_taken()
    {
        bool taken = false;
        std::thread other ([&] {
            taken = ! voicesLock.tryEnter();
            // A successful try has taken the lock, and the same thread must give it back.
            if (! taken)
                voicesLock.exit();
        });
        other.join();
        return taken;
    }

    std::vector<Step> steps;
};

TEST (Synth, ABlockSplitsAtItsEventsAsTheFrameworkDoesAndHoldsTheVoiceLockThroughout)
{
    // The framework's own block render is the reference for the split: a first sub-block may
    // be short, later ones last 32 samples at least; events at or past the end wait.
    struct Row
    {
        std::vector<int> positions;
        int n;
    };
    // The rows cover no events, events at both ends, two at one sample, some past the end and one
    // before the start. With { 5, 20 } the first sub-block ends at 5; the event at 20 is only 15
    // samples further on, so it makes no second split.
    const Row rows[] = {
        { {}, 32 },        { { 0 }, 32 },      { { 1 }, 32 },         { { 5, 5 }, 32 },    { { 5, 20 }, 32 },
        { { 0, 31 }, 32 }, { { 31 }, 32 },     { { 3, 9, 17 }, 20 },  { { 19, 40 }, 20 }, { { 12 }, 1 },
        { { 0, 1, 2 }, 3 }, { { -4, 6 }, 32 },
    };
    for (const auto& row : rows)
    {
        juce::MidiBuffer midi;
        for (size_t i = 0; i < row.positions.size(); ++i)
            midi.addEvent (on (2 + (int) i, 50 + (int) i), row.positions[i]);

        test::SynthFixtureT<SplitProbe> ours;
        ours.run (midi, row.n);

        test::SynthFixtureT<SplitProbe> framework;
        framework.out.clear (32);
        // A view of the fixture's own channels, cut to n samples, so the result can be read from
        // the fixture afterwards.
        juce::AudioBuffer<float> view (framework.out.channels, 2, row.n);
        framework.synth.renderNextBlock (view, midi, 0, row.n);

        const auto where = ::testing::Message() << "events " << ::testing::PrintToString (row.positions) << ", n " << row.n;
        ASSERT_EQ (ours.synth.steps.size(), framework.synth.steps.size()) << where;
        for (size_t i = 0; i < ours.synth.steps.size(); ++i)
        {
            const auto& a = ours.synth.steps[i];
            const auto& b = framework.synth.steps[i];
            EXPECT_EQ (a.start, b.start) << where << ", step " << i;
            EXPECT_EQ (a.n, b.n) << where << ", step " << i;
            // Only this synth's steps must hold the lock; for the framework's render only the
            // split and the sound are compared.
            EXPECT_TRUE (a.locked) << where << ", step " << i;
        }
        EXPECT_EQ (ours.count_active(), framework.count_active()) << where;
        for (int i = 0; i < row.n; ++i)
            EXPECT_EQ (ours.out.left()[i], framework.out.left()[i]) << where << ", sample " << i;
        EXPECT_FALSE (ours.synth.lock_taken()) << where; // and let go after the block
    }
}

TEST (Synth, EachSubBlockAsksTheSourcesOnceWhetherItsVoicesNeedThem)
{
    // A recording source that has voice work only in the even-numbered sub-blocks.
    struct Gated : test::RecordingSource
    {
        bool AT_has_voice_work (std::uint64_t subblock) noexcept override
        {
            ++asked;
            return subblock % 2 == 0;
        }
        int asked = 0;
    };
    SynthFixture f;
    auto gated = std::make_shared<Gated>();
    f.provider->add_mod_src (gated);
    juce::MidiBuffer midi;
    for (int i = 0; i < 3; ++i)
        midi.addEvent (on (2 + i, 50 + i), 0);
    f.run (midi);
    // Baselines taken after the notes have started, so the differences below cover just the six
    // blocks that follow.
    const int asked = gated->asked;
    const auto before = gated->voice_subblocks;
    const auto recorded = f.recorder->voice_subblocks;

    for (int chunk = 0; chunk < 6; ++chunk)
        f.run();
    // Six questions for six sub-blocks with three voices sounding: the answer is shared by the
    // voices, where asking for each voice would make 18.
    EXPECT_EQ (gated->asked - asked, 6);
    for (size_t v = 0; v < 3; ++v)
    {
        // Six sub-blocks in a row hold three even numbers wherever the numbering stands, so the
        // first run need not be counted.
        EXPECT_EQ (gated->voice_subblocks[v] - before[v], 3) << "every other sub-block, voice " << v;
        EXPECT_EQ (f.recorder->voice_subblocks[v] - recorded[v], 6) << "the recorder every time, voice " << v;
    }
}

TEST (Synth, TheRenderPathAllocatesNothing)
{
    // Per-note expression and master bends on held notes. Notes coming and going are counted
    // through the product processor, where the held count runs from 1 to 24 and back.
    SynthFixture f;
    juce::MidiBuffer midi;
    // Reserves room up front, so that filling the buffer in the counted loop does not allocate by
    // itself.
    midi.ensureSize (4096);
    for (int i = 0; i < 10; ++i)
        midi.addEvent (on (2 + i, 40 + i * 3), i);
    f.run (midi);

    // Must come after the setup and the first run, whose allocations are not part of the check.
    test::AllocationCounter counter;
    for (int chunk = 0; chunk < 200; ++chunk)
    {
        midi.clear();
        // Cycles through channels 2 to 11, so each of the ten held notes gets its own bend,
        // pressure and timbre in turn.
        const int channel = 2 + chunk % 10;
        midi.addEvent (bend (channel, chunk * 77 % 16384), 0);
        midi.addEvent (juce::MidiMessage::channelPressureChange (channel, chunk % 128), 5);
        midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, chunk % 128), 9);
        midi.addEvent (bend (1, chunk * 31 % 16384), 17);
        // The lengths run from 1 to 32 samples, so in short blocks the events at 5, 9 and 17 can
        // lie past the end.
        f.run (midi, 1 + chunk % 32);
    }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
    EXPECT_EQ (f.synth.get_num_sounding(), 10);
}

} // namespace
} // namespace tlvn
