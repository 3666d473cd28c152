#include "blocks/midi/midi_chain_fixture.h"
#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

namespace tlvn
{
namespace midi_arp_block_test
{

using namespace test;

constexpr int C4 = 60, E4 = 64, G4 = 67;

struct ArpFixture : MidiChainFixture
{
    ArpFixture()
    {
        run.run ({}, 32); // the activation chunk: the arpeggio starts with the next one
        run.out.clear();
    }

    void set_arp (const char* name, float ranged) const { set (juce::String ("midi_MidiArp_1_") + name, ranged); }

    /** Fast steps for the pattern tests: Rate 48 at 400 BPM, a step of 551.25 samples. */
    void fast() const
    {
        set_arp ("Bpm", 400.0f);
        set_arp ("Rate", 48.0f);
    }

    std::vector<int> played_notes (size_t count) const
    {
        std::vector<int> notes;
        for (const auto& e : MidiRunner::note_ons (run.out))
            if (notes.size() < count)
                notes.push_back (e.note());
        return notes;
    }

    MidiRunner run { { &arp() } };
};

TEST (MidiArpBlock, StepsAndNoteLengthsFollowRateTempoAndGate)
{
    ArpFixture f;
    f.set_arp ("Bpm", 120.0f);
    f.param ("midi_MidiArp_1_Bpm")->modulated_value._agg_sum.store (0.5f); // the own tempo is not modulated
    f.run.run ({ on (100, 1, C4) }, 200000);

    const auto ons = MidiRunner::note_ons (f.run.out);
    ASSERT_GE (ons.size(), 8u);
    EXPECT_LE (ons[0].pos - 100, 460); // within one tick of 459.375 samples
    for (size_t i = 1; i < 8; ++i)
        EXPECT_NEAR ((double) (ons[i].pos - ons[i - 1].pos), 22050.0, 1.0) << i;
    // Each note lasts 0.95 × 48 ticks, truncated: 20,947 samples.
    for (const auto& e : f.run.out)
        if (e.is_note_off() && e.pos < ons[7].pos)
        {
            const auto start = std::find_if (ons.rbegin(), ons.rend(), [&] (const Ev& o) { return o.pos < e.pos; });
            EXPECT_NEAR ((double) (e.pos - start->pos), 20947.0, 1.0);
        }

    EXPECT_EQ (f.arp()._tempo_sync->get_delay_time_as_string(), "500 ms = 2.0 hz");
    f.set_arp ("Rate", 16.0f);
    EXPECT_EQ (f.arp()._tempo_sync->get_delay_time_as_string(), "125 ms = 8.0 hz");
    f.run.out.clear();
    f.run.run ({}, f.run.now + 100000);
    const auto sixteenths = MidiRunner::note_ons (f.run.out);
    ASSERT_GE (sixteenths.size(), 10u);
    EXPECT_NEAR ((double) (sixteenths[9].pos - sixteenths[1].pos) / 8.0, 5512.5, 0.5);
}

TEST (MidiArpBlock, SyncFollowsTheHostTempoWithinTheBpmRangeAndFallsBackTo120)
{
    // Rate 4: a step of 22050 samples at 120 BPM.
    struct Case
    {
        double host_bpm;
        double tempo;
    };
    const Case cases[] = { { 60.0, 60.0 },
                           { 120.0, 120.0 },
                           { 0.0, 120.0 },
                           { -30.0, 120.0 },
                           { std::numeric_limits<double>::quiet_NaN(), 120.0 },
                           { std::numeric_limits<double>::infinity(), 120.0 },
                           { 1.0e9, 400.0 },
                           { 400.5, 400.0 },
                           { 1.0e-3, 20.0 } };
    for (const auto& c : cases)
    {
        ArpFixture f;
        f.set_arp ("Bpm", 300.0f); // not used while synced
        f.param ("midi_MidiArp_1_Bpm")->modulated_value._agg_sum.store (0.5f);
        f.set_arp ("Sync", 1.0f);
        f.playhead->_atomic_bpm.store (c.host_bpm);
        const double step = 22050.0 * 120.0 / c.tempo;
        f.run.run ({ on (40, 1, C4) }, (int64_t) (3.2 * step));
        const auto ons = MidiRunner::note_ons (f.run.out);
        ASSERT_GE (ons.size(), 3u) << c.host_bpm;
        EXPECT_NEAR ((double) (ons[2].pos - ons[1].pos), step, 1.0) << c.host_bpm;
        EXPECT_DOUBLE_EQ (f.arp().get_tempo(), c.tempo) << c.host_bpm;
    }
}

TEST (MidiArpBlock, AnAbsurdHostTempoPlaysLikeTheNearestEndOfTheBpmRange)
{
    // Three keys at Rate 16 for two seconds, synced to the host: exactly the notes of the own
    // tempo at the end of the Bpm range, where a tempo of 1e9 used to play hundreds.
    const std::pair<double, float> cases[] = { { 1.0e9, 400.0f }, { 1.0e300, 400.0f }, { 1.0e-6, 20.0f } };
    const auto play = [] (bool synced, double tempo) {
        ArpFixture f;
        f.set_arp ("Rate", 16.0f);
        f.set_arp ("Sync", synced ? 1.0f : 0.0f);
        if (synced)
            f.playhead->_atomic_bpm.store (tempo);
        else
            f.set_arp ("Bpm", (float) tempo);
        f.run.run ({ on (40, 1, C4), on (41, 1, E4), on (42, 1, G4) }, 88200);
        f.run.run ({ off (88200, 1, C4), off (88200, 1, E4), off (88200, 1, G4) }, 100000);
        EXPECT_EQ (f.run.unbalanced(), std::vector<std::string> {});
        return f.run.out;
    };
    for (const auto& [host, own] : cases)
    {
        const auto synced = play (true, host);
        EXPECT_EQ (synced, play (false, own)) << host;
        EXPECT_LE (MidiRunner::note_ons (synced).size(), 54u) << host;
    }
}

TEST (MidiArpBlock, EachPatternPlaysTheHeldKeysInItsOrder)
{
    constexpr int C5 = 72, E5 = 76, G5 = 79;
    struct Case
    {
        int pattern;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { 0, { C4, E4, G4, C5, E5, G5, C4, E4, G4, C5, E5, G5 } },
        { 1, { C4, C5, E4, E5, G4, G5, C4, C5, E4, E5, G4, G5 } },
        { 2, { G4, E4, C4, G5, E5, C5, G4, E4, C4, G5, E5, C5 } },
        { 3, { G4, G5, E4, E5, C4, C5, G4, G5, E4, E5, C4, C5 } },
        { 4, { C4, E4, G4, E4, C5, E5, G5, E5, C4, E4, G4, E4 } },
        { 5, { C4, E4, G4, G4, E4, C4, C5, E5, G5, G5, E5, C5 } },
        { 7, { G4, C4, E4, G5, C5, E5, G4, C4, E4, G5, C5, E5 } },
    };
    for (const auto& c : cases)
    {
        ArpFixture f;
        f.fast();
        f.set_arp ("Oct", 1.0f);
        f.set_arp ("Steps", 24.0f);
        f.set_arp ("Pattern", (float) c.pattern);
        // Pressed G, C, E, all within the first step.
        f.run.run ({ on (40, 1, G4), on (41, 1, C4), on (42, 1, E4) }, 12 * 552 + 600);
        EXPECT_EQ (f.played_notes (12), c.expected) << "pattern " << c.pattern;
    }

    // RANDOM plays held keys only, an octave up on every second cycle of three.
    ArpFixture f;
    f.fast();
    f.set_arp ("Oct", 1.0f);
    f.set_arp ("Steps", 24.0f);
    f.set_arp ("Pattern", 6.0f);
    f.run.run ({ on (40, 1, G4), on (41, 1, C4), on (42, 1, E4) }, 24 * 552 + 600);
    const auto notes = f.played_notes (24);
    ASSERT_EQ (notes.size(), 24u);
    for (size_t s = 0; s < notes.size(); ++s)
    {
        const int base = notes[s] - 12 * (int) ((s / 3) % 2);
        EXPECT_TRUE (base == C4 || base == E4 || base == G4) << s << ": " << notes[s];
    }
}

TEST (MidiArpBlock, TheRestartSettingCutsTheCycle)
{
    struct Case
    {
        float steps;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { 4.0f, { C4, E4, G4, C4, C4, E4, G4, C4, C4 } },
        { 3.0f, { C4, E4, G4, C4, E4, G4, C4, E4, C4, E4 } }, // "OFF": 8 steps
        { 40.0f, { C4, E4, G4, C4, E4, G4, C4, E4, G4, C4 } },
    };
    for (const auto& c : cases)
    {
        ArpFixture f;
        f.fast();
        f.set_arp ("Oct", 0.0f);
        f.set_arp ("Steps", c.steps);
        f.run.run ({ on (40, 1, C4), on (41, 1, E4), on (42, 1, G4) }, 12 * 552 + 600);
        EXPECT_EQ (f.played_notes (c.expected.size()), c.expected) << c.steps;
    }
}

TEST (MidiArpBlock, SettingsChangedWhileOffPlayFromTheFirstChunkOn)
{
    // Tempo, rate, octaves and restart set while the block or the whole chain is off: the
    // arpeggio switched on afterwards plays them, as the restart test's first case.
    const std::vector<int> expected { C4, E4, G4, C4, C4, E4, G4, C4, C4 };
    for (const bool whole_chain : { false, true })
    {
        ArpFixture f;
        auto& run = f.run;
        if (whole_chain)
            run.chain_on = false;
        else
            f.set_01 ("midi_MidiArp_1_IsOn", 0.0f);
        run.run ({}, 1024);
        f.fast();
        f.set_arp ("Oct", 0.0f);
        f.set_arp ("Steps", 4.0f);
        run.run ({}, 2048);
        run.chain_on = true;
        f.set_01 ("midi_MidiArp_1_IsOn", 1.0f);
        run.run ({}, 2080); // the activation chunk
        run.out.clear();
        run.run ({ on (2120, 1, C4), on (2121, 1, E4), on (2122, 1, G4) }, 2080 + 12 * 552 + 600);
        EXPECT_EQ (f.played_notes (expected.size()), expected) << whole_chain;
    }
}

TEST (MidiArpBlock, RetriggerModesDecideWhatRestartsThePattern)
{
    // C and E held for five notes, then G pressed: NOTE-ON restarts at step 0; LEGATO only for
    // a phrase's first note; FREE never; TRANSPORT on a transport start only. Without a restart
    // the steps run on from the switch-on, whose first step (number 1) passed silently.
    struct Case
    {
        const char* name;
        int retrig;
        bool transport_starts;
        std::vector<int> expected;
    };
    const Case cases[] = {
        { "FREE", 0, false, { C4, E4, C4, E4, C4, E4, G4 } },
        { "NOTE-ON", 1, false, { C4, E4, C4, E4, C4, C4, E4 } },
        { "LEGATO", 2, false, { C4, E4, C4, E4, C4, G4, C4 } },
        { "TRANSPORT", 3, false, { C4, E4, C4, E4, C4, E4, G4 } },
        { "TRANSPORT, host starts", 3, true, { C4, E4, C4, E4, C4, C4, E4 } },
    };
    for (const auto& c : cases)
    {
        ArpFixture f;
        f.fast();
        f.set_arp ("Oct", 0.0f);
        f.set_arp ("Steps", 32.0f);
        f.set_arp ("Retrig", (float) c.retrig);
        f.run.run ({ on (40, 1, C4), on (41, 1, E4) }, 64);
        while (MidiRunner::note_ons (f.run.out).size() < 5)
            f.run.run ({}, f.run.now + 32);
        if (c.transport_starts)
        {
            f.playhead->_atomic_is_playing.store (true);
            f.run.run ({}, f.run.now + 32);
        }
        f.run.run ({ on (f.run.now + 5, 1, G4) }, f.run.now + 4 * 552);
        EXPECT_EQ (f.played_notes (7), c.expected) << c.name;
    }

    // NOTE-ON: the restart sounds within one tick of the press (11.5 samples here).
    ArpFixture f;
    f.fast();
    f.run.run ({ on (40, 1, C4) }, 1000);
    const auto before = MidiRunner::note_ons (f.run.out).size();
    f.run.run ({ on (1010, 1, E4) }, 1056);
    const auto ons = MidiRunner::note_ons (f.run.out);
    ASSERT_EQ (ons.size(), before + 1);
    EXPECT_LE (ons.back().pos - 1010, 12);
}

TEST (MidiArpBlock, NotesStayInRangeAndLongGatesOverlapAcrossKeys)
{
    ArpFixture f;
    f.fast();
    f.set_arp ("Oct", 2.0f);
    f.run.run ({ on (40, 1, 120) }, 6 * 552);
    EXPECT_EQ (f.played_notes (5), (std::vector<int> { 120, 120, 120, 120, 120 })); // 132 and 144 fold to 120

    // Gate 4: every note lasts four steps, so the notes of two keys sound together; a key's
    // next note ends its sounding one first, at the same position, never striking it twice.
    ArpFixture g;
    g.fast();
    g.set_arp ("Gate", 4.0f);
    g.set_arp ("Oct", 0.0f);
    g.run.run ({ on (40, 2, C4), on (40, 2, E4) }, 3 * 552);
    EXPECT_EQ (g.run.hanging().size(), 2u);
    g.run.run ({}, 10 * 552);
    std::map<int, std::vector<Ev>> by_note;
    for (const auto& e : g.run.out)
        by_note[e.note()].push_back (e);
    for (const auto& [note, events] : by_note)
    {
        EXPECT_GE (events.size(), 8u) << note;
        for (size_t i = 1; i < events.size(); ++i)
            if (events[i].is_note_on())
                EXPECT_EQ (events[i - 1], off (events[i].pos, 2, note, 100)) << note << " at " << events[i].pos;
    }
    g.run.run ({ off (g.run.now + 3, 2, C4), off (g.run.now + 3, 2, E4) }, g.run.now + 10 * 552);
    EXPECT_EQ (g.run.unbalanced(), std::vector<std::string> {});
}

TEST (MidiArpBlock, SwitchingOnAndOffEndsEveryNoteItLetThroughOrPlayed)
{
    ArpFixture f;
    f.fast();
    auto& run = f.run;

    // Off: the keyboard passes; a key held over the switch-on is ended at sample 0 of the
    // activation chunk and is not arpeggiated.
    run.chain_on = false;
    EXPECT_EQ (run.run ({ on (100, 1, 50) }, 128), (std::vector<Ev> { on (100, 1, 50) }));
    run.chain_on = true;
    EXPECT_EQ (run.run ({}, 160), (std::vector<Ev> { off (128, 1, 50, 127) }));
    EXPECT_TRUE (run.run ({}, 2000).empty());
    EXPECT_TRUE (run.run ({ off (2010, 1, 50) }, 2048).empty());

    // On: keys are consumed and arpeggiated; switching off ends every sounding arp note at
    // sample 0 of that chunk, and the keyboard passes again.
    run.run ({ on (2050, 3, C4) }, 4000);
    ASSERT_FALSE (MidiRunner::note_ons (run.out).empty());
    f.set_01 ("midi_MidiArp_1_IsOn", 0.0f);
    const auto switch_off = run.run ({ on (4010, 3, E4) }, 4032);
    ASSERT_GE (switch_off.size(), 2u);
    EXPECT_EQ (switch_off.back(), on (4010, 3, E4));
    for (size_t i = 0; i + 1 < switch_off.size(); ++i)
    {
        EXPECT_TRUE (switch_off[i].is_note_off());
        EXPECT_EQ (switch_off[i].pos, 4000);
    }
    EXPECT_EQ (run.run ({ off (4100, 3, E4), off (4110, 3, C4) }, 4128), (std::vector<Ev> { off (4100, 3, E4) }));
    EXPECT_TRUE (run.hanging().empty());

    // Keys pressed in the activation chunk are held by the arpeggiator and ended by it.
    f.set_01 ("midi_MidiArp_1_IsOn", 1.0f);
    EXPECT_TRUE (run.run ({ on (4140, 4, G4) }, 4160).empty());
    run.run ({}, 6000);
    EXPECT_FALSE (MidiRunner::note_ons (run.out).empty());
    run.run ({ off (6010, 4, G4) }, 9000);
    EXPECT_TRUE (run.hanging().empty());

    // Keys pressed in the deactivation chunk pass counted, so their note-offs get through.
    run.run ({ on (9010, 5, C4) }, 9500);
    f.set_01 ("midi_MidiArp_1_IsOn", 0.0f);
    const auto off_chunk = run.run ({ on (9510, 6, 90) }, 9536);
    EXPECT_EQ (off_chunk.back(), on (9510, 6, 90));
    EXPECT_EQ (run.run ({ off (9540, 6, 90), off (9541, 5, C4) }, 9568), (std::vector<Ev> { off (9540, 6, 90) }));
    EXPECT_TRUE (run.hanging().empty());
}

TEST (MidiArpBlock, KeysArrivingWithinAChunkNeverLeaveANoteHanging)
{
    // Keys pressed a sample apart in one chunk: each restarts the pattern, so its first step can
    // strike a note that the step before struck a few samples earlier. Held for 3000 chunks,
    // released at once, then 3000 more: every note started must end, and no note may start
    // again while it sounds.
    struct Case
    {
        const char* name;
        float rate;
        std::vector<Ev> keys;
    };
    const auto keys_from_40 = [] (int count) {
        std::vector<Ev> keys;
        for (int i = 0; i < count; ++i)
            keys.push_back (on (129 + i, 1, 40 + i));
        return keys;
    };
    std::vector<Ev> over_channels;
    for (int i = 0; i < 128; ++i)
        over_channels.push_back (on (128 + i / 4, 1 + i % 16, i));
    const Case cases[] = {
        { "Rate 48, eight keys", 48.0f, keys_from_40 (8) },
        { "Rate 16, sixteen keys", 16.0f, keys_from_40 (16) },
        { "Rate 48, 128 keys over 16 channels", 48.0f, over_channels },
    };

    for (const auto& c : cases)
    {
        ArpFixture f;
        f.set_arp ("Bpm", 400.0f);
        f.set_arp ("Rate", c.rate);
        constexpr int64_t held = 3000 * MidiChainFixture::chunk;
        f.run.run (c.keys, held);
        std::vector<Ev> releases;
        for (const auto& key : c.keys)
            releases.push_back (off (held, key.channel(), key.note()));
        f.run.run (releases, 2 * held);

        EXPECT_GT (MidiRunner::note_ons (f.run.out).size(), 50u) << c.name;
        EXPECT_EQ (f.run.unbalanced(), std::vector<std::string> {}) << c.name;
    }

    // The first of them: note 40 struck at 135 ends at 146, where the restarted pattern strikes
    // it again.
    ArpFixture f;
    f.fast();
    f.run.run (keys_from_40 (8), 160);
    std::vector<Ev> note_40;
    std::copy_if (f.run.out.begin(), f.run.out.end(), std::back_inserter (note_40), [] (const Ev& e) { return e.note() == 40; });
    EXPECT_EQ (note_40, (std::vector<Ev> { on (135, 1, 40), off (146, 1, 40, 100), on (146, 1, 40) }));
}

TEST (MidiArpBlock, PanicSendsNothingAndSilencesTheArpeggio)
{
    ArpFixture f;
    f.fast();
    f.set_arp ("Gate", 2.0f);
    f.run.run ({ on (40, 1, C4), on (41, 1, E4) }, 3000);
    f.arp().on_midi_panic();
    EXPECT_TRUE (f.run.run ({}, 10000).empty());
    EXPECT_TRUE (f.arp()._player.delay.events.empty());
    EXPECT_EQ (f.arp()._player.keys.size(), 0);
    EXPECT_EQ (f.arp()._player.cleaner.keys.total, 0);

    // New keys start the pattern from its beginning.
    f.run.out.clear();
    const auto t = f.run.now;
    f.run.run ({ on (t + 10, 1, G4), on (t + 11, 1, C4) }, t + 1200);
    EXPECT_EQ (f.played_notes (2), (std::vector<int> { C4, G4 }));
}

TEST (MidiArpBlock, KeepsChannelsAndPassesOtherMessagesAtTheirPositions)
{
    ArpFixture f;
    f.fast();
    f.set_arp ("Oct", 0.0f);
    f.run.run ({ on (40, 2, C4), on (41, 3, E4), on (42, 4, G4) }, 4 * 552);
    const auto ons = MidiRunner::note_ons (f.run.out);
    ASSERT_GE (ons.size(), 3u);
    EXPECT_EQ (ons[0].channel(), 2);
    EXPECT_EQ (ons[1].channel(), 3);
    EXPECT_EQ (ons[2].channel(), 4);

    const auto start = f.run.now;
    const auto out = f.run.run ({ cc (start + 5, 2, 74, 33), bend (start + 9, 3, 0, 80), raw (start + 20, { 0xd4, 70 }) }, start + 32);
    std::vector<Ev> others;
    std::copy_if (out.begin(), out.end(), std::back_inserter (others), [] (const Ev& e) { return ! e.is_note_on() && ! e.is_note_off(); });
    EXPECT_EQ (others, (std::vector<Ev> { cc (start + 5, 2, 74, 33), bend (start + 9, 3, 0, 80), raw (start + 20, { 0xd4, 70 }) }));
}

TEST (MidiArpBlock, BadTimingInputNeitherHangsNorFloods)
{
    // A host tempo that gives no usable tick, events outside the chunk and a clock started near
    // 2^31 samples.
    ArpFixture f;
    f.set_arp ("Sync", 1.0f);
    f.playhead->_atomic_bpm.store (0.0);
    juce::MidiBuffer odd;
    const juce::uint8 press[3] { 0x90, 60, 100 };
    odd.addEvent (press, 3, -5);
    odd.addEvent (press, 3, 40);
    f.arp().process_midi (odd, 32, true);
    f.arp().process_midi (odd, 0, true);

    f.arp()._player.sample_counter = (int64_t) 0x7fffffff - 1000;
    f.arp()._player.next_tic_at = (double) f.arp()._player.sample_counter;
    f.run.run ({ on (f.run.now + 1, 1, C4) }, f.run.now + 44100);
    const auto ons = MidiRunner::note_ons (f.run.out);
    EXPECT_GE (ons.size(), 2u);
    EXPECT_LE (ons.size(), 3u); // 120 BPM, quarter notes
    EXPECT_GT (f.arp()._player.sample_counter, (int64_t) 0x7fffffff);
}

TEST (MidiArpBlock, BurstsPastTheCapsDropWholeNoteOnsWithoutAllocating)
{
    ArpFixture f;
    f.fast();
    f.set_arp ("Gate", 4.0f);
    auto& arp = f.arp();

    // 300 keys in one chunk: 200 are held, the rest are not taken.
    juce::MidiBuffer chunk;
    chunk.ensureSize (65536);
    for (int i = 0; i < 300; ++i)
    {
        const juce::uint8 bytes[3] { (juce::uint8) (0x90 | (i % 16)), (juce::uint8) (i % 128), 100 };
        chunk.addEvent (bytes, 3, i % 32);
    }
    // A queue already full of sounding notes: a step plays nothing rather than a note without its
    // note-off.
    for (int i = 0; arp._player.delay.has_room(); ++i)
    {
        arp._player.delay.add (0, juce::MidiMessage::noteOff (1 + i / 128, i % 128));
        arp._player.cleaner.keys.add (KeyTracker::index_of (1 + i / 128, i % 128));
    }

    std::vector<juce::MidiBuffer> chunks (400);
    for (auto& c : chunks)
        c.ensureSize (65536);

    int played_while_full = 0;
    {
        AllocationCounter counter;
        arp.process_midi (chunk, 32, true);
        for (int i = 0; i < 60; ++i) // before the queued note-offs fall due
        {
            arp.process_midi (chunks[(size_t) i], 32, true);
            for (const auto e : chunks[(size_t) i])
                played_while_full += (e.data[0] & 0xf0) == 0x90 ? 1 : 0;
        }
        arp.process_midi (chunks[100], 32, false); // switched off: the full queue is flushed
        arp.process_midi (chunks[101], 32, true);
        arp.on_midi_panic();
        if (AllocationCounter::is_active())
        {
            EXPECT_EQ (counter.allocations(), 0);
            EXPECT_EQ (counter.frees(), 0);
        }
    }
    EXPECT_EQ (played_while_full, 0);
    EXPECT_EQ (arp._player.keys.size(), 0);

    int flushed = 0;
    for (const auto e : chunks[100])
        flushed += (e.data[0] & 0xf0) == 0x80 ? 1 : 0;
    EXPECT_GE (flushed, FlexibleEventDelay::max_events);

    // Held keys stop at 200.
    ArpFixture g;
    juce::MidiBuffer many;
    many.ensureSize (65536);
    for (int i = 0; i < 300; ++i)
    {
        const juce::uint8 bytes[3] { (juce::uint8) (0x90 | (i / 100)), (juce::uint8) (10 + i % 100), 100 };
        many.addEvent (bytes, 3, i % 32);
    }
    g.arp().process_midi (many, 32, true);
    EXPECT_EQ (g.arp()._player.keys.size(), SortedKeys::max_keys);
}

TEST (MidiArpBlock, ItsParametersComeInTheBlocksOrder)
{
    MidiChainFixture f;
    juce::StringArray ids;
    for (const auto& p : f.arp()._params)
        ids.add (p->description.type_id);
    EXPECT_EQ (ids, juce::StringArray ({ "midi_MidiArp_1_Rate", "midi_MidiArp_1_Bpm", "midi_MidiArp_1_Pattern", "midi_MidiArp_1_Oct",
                                          "midi_MidiArp_1_Gate", "midi_MidiArp_1_Steps", "midi_MidiArp_1_Sync",
                                          "midi_MidiArp_1_Retrig" }));
    EXPECT_EQ (f.arp()._num_float_params, 6);

    // Defaults: Rate 4, 120 BPM, UP, one octave, gate 0.95, restart off, sync off, NOTE-ON.
    const float defaults[] = { 4.0f, 120.0f, 0.0f, 1.2f, 0.95f, 3.0f, 0.0f, 1.0f };
    for (size_t i = 0; i < 8; ++i)
        EXPECT_NEAR (f.arp()._params[i]->value->get_ranged_value(), defaults[i], 1e-3f) << ids[(int) i];
}

TEST (MidiChainCatalogue, OffersItsFourBlocksWithStableIdsAndHostNames)
{
    MidiChainFixture f;
    std::map<juce::String, std::pair<juce::String, float>> defs;
    for (const auto& d : f.def->_param_defs)
        defs[d.type_id] = { d.daw_name, d.default_01 };

    const std::pair<const char*, const char*> golden[] = {
        { "midi_on", "Midi on" },
        { "midi_MidiChords_1_T1", "MidiChord1T1" },
        { "midi_MidiChords_1_T6", "MidiChord1T6" },
        { "midi_MidiChords_1_IsOn", "MidiChord1On" },
        { "midi_MidiArp_1_Rate", "MidiARP1Rate" },
        { "midi_MidiArp_1_Sync", "MidiARP1Sync" },
        { "midi_MidiArp_1_Retrig", "MidiARP1Retrig" },
        { "midi_MidiArp_1_Steps", "MidiARP1Restart" },
        { "midi_MidiArp_1_IsOn", "MidiARP1On" },
        { "midi_MidiScale_1_P0", "MidiScale1C" },
        { "midi_MidiScale_1_P11", "MidiScale1B" },
        { "midi_MidiScale_1_IsOn", "MidiScale1On" },
        { "midi_MidiTransposer_1_Trans", "MidiTrans1Trans" },
        { "midi_MidiTransposer_1_Oct", "MidiTrans1Oct" },
        { "midi_MidiTransposer_1_IsOn", "MidiTrans1On" },
    };
    for (const auto& [id, name] : golden)
    {
        ASSERT_TRUE (defs.count (id)) << id;
        EXPECT_EQ (defs[id].first, name) << id;
    }
    EXPECT_EQ (f.def->_param_defs.size(), 1 + (6 + 1) + (8 + 1) + (12 + 1) + (2 + 1));

    // The chain starts off, its blocks on.
    EXPECT_EQ (defs["midi_on"].second, 0.0f);
    for (const auto* id : { "midi_MidiChords_1_IsOn", "midi_MidiArp_1_IsOn", "midi_MidiScale_1_IsOn", "midi_MidiTransposer_1_IsOn" })
        EXPECT_EQ (defs[id].second, 1.0f) << id;

    // The instances, in menu order, without categories.
    juce::StringArray iids;
    for (const auto& b : f.chain->_pool)
        iids.add (b->_iid + "|" + b->_name + "|" + b->_short_name + "|" + juce::String (b->_instance));
    EXPECT_EQ (iids, juce::StringArray ({ "MidiChords_1|CHORD|Chord|1", "MidiArp_1|ARP|ARP|1", "MidiScale_1|SCALE|Scale|1",
                                          "MidiTransposer_1|TRANS|Trans|1" }));
    for (const auto& category : f.def->_categories)
        EXPECT_TRUE (category.isEmpty());
}

} // namespace
} // namespace tlvn
