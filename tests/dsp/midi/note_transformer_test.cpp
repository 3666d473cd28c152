#include "dsp/midi/midi_bytes.h"
#include "dsp/midi/midi_test_events.h"
#include "dsp/midi/note_cleaner.h"
#include "dsp/midi/note_transformer.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tlvn
{
namespace note_transformer_test
{

using namespace test;

/** A chord transformer switched on with the given intervals. */
struct Chord : MPChord
{
    Chord (std::initializer_list<int> list)
    {
        on = true;
        int k = 0;
        for (const int i : list)
            intervals[k++] = i;
    }
};

TEST (NoteTransformer, ReleasesWhatThePressProducedWithTheIncomingReleaseVelocity)
{
    MPTransposer t;
    t.on = true;
    t.transpose = 7;
    EXPECT_EQ (process_events (t, { on (10, 1, 60, 100) }), (std::vector<Ev> { on (10, 1, 67, 100) }));
    EXPECT_EQ (process_events (t, { off (20, 1, 60, 33) }), (std::vector<Ev> { off (20, 1, 67, 33) }));

    // A setting changed while the key is held still releases the note the key turned on; a
    // note-on with velocity 0 is a note-off and keeps its own form.
    t.transpose = 12;
    process_events (t, { on (0, 3, 50, 90) });
    t.transpose = 0;
    EXPECT_EQ (process_events (t, { raw (5, { 0x92, 50, 0 }) }), (std::vector<Ev> { raw (5, { 0x92, 62, 0 }) }));
    EXPECT_EQ (t.count, 0);
    EXPECT_EQ (t.keys.total, 0);
}

TEST (NoteTransformer, ChordNotesSoundOnceAndEndInSwapRemovalOrder)
{
    Chord c {  0, 4, 7, 0, 0, 0  };
    // The fourth slot adds 60 again: counted, but not sent twice.
    EXPECT_EQ (process_events (c, { on (0, 1, 60) }), (std::vector<Ev> { on (0, 1, 60), on (0, 1, 64), on (0, 1, 67) }));
    EXPECT_EQ (c.count, 4);
    EXPECT_EQ (process_events (c, { off (8, 1, 60) }), (std::vector<Ev> { off (8, 1, 60), off (8, 1, 67), off (8, 1, 64) }));
    EXPECT_EQ (c.keys.total, 0);

    // 12, 0: the zero after a non-zero interval adds the note itself.
    Chord octave {  12, 0, 0, 0, 0, 0  };
    EXPECT_EQ (process_events (octave, { on (0, 1, 40) }), (std::vector<Ev> { on (0, 1, 52), on (0, 1, 40) }));

    // Switched off, a chord passes notes through.
    Chord idle {  0, 4, 7, 0, 0, 0  };
    idle.on = false;
    EXPECT_EQ (process_events (idle, { on (0, 1, 60) }), (std::vector<Ev> { on (0, 1, 60) }));
}

TEST (NoteTransformer, ANoteSharedByTwoKeysEndsWithTheSecondRelease)
{
    Chord c {  0, 3, 7, 0, 0, 0  };
    EXPECT_EQ (process_events (c, { on (0, 1, 60), on (1, 1, 64) }),
               (std::vector<Ev> { on (0, 1, 60), on (0, 1, 63), on (0, 1, 67), on (1, 1, 64), on (1, 1, 71) }));
    // The trailing 0 interval holds 60 a second time, so its first record only counts down.
    EXPECT_EQ (process_events (c, { off (0, 1, 60) }), (std::vector<Ev> { off (0, 1, 63), off (0, 1, 60) }));
    EXPECT_EQ (process_events (c, { off (0, 1, 64) }), (std::vector<Ev> { off (0, 1, 64), off (0, 1, 67), off (0, 1, 71) }));
}

TEST (NoteTransformer, ScaleMovesToTheNearestAllowedPitchUpperNeighbourFirst)
{
    struct Case
    {
        const char* what;
        bool on;
        int mask, note, result;
    };
    const int C = 1, E = 1 << 4, B = 1 << 11;
    const Case cases[] {
        { "only C: D goes down", true, C, 62, 60 },
        { "C and E: D is between, the upper wins", true, C | E, 62, 64 },
        { "in the scale stays", true, C | E, 64, 64 },
        { "only B: C# goes to B, never to -1", true, B, 1, 11 },
        { "only C at the top: folded back into range", true, C, 127, 120 },
        { "empty mask passes", true, 0, 62, 62 },
        { "switched off passes", false, C, 62, 62 },
        { "no pitch-class bit passes", true, 1 << 12, 62, 62 },
    };
    for (const auto& c : cases)
    {
        MPScale s;
        s.on = c.on;
        s.mask = c.mask;
        EXPECT_EQ (process_events (s, { on (0, 2, c.note) }), (std::vector<Ev> { on (0, 2, c.result) })) << c.what;
        EXPECT_EQ (process_events (s, { off (1, 2, c.note) }), (std::vector<Ev> { off (1, 2, c.result) })) << c.what;
    }
}

TEST (NoteTransformer, NotesOutsideTheRangeFoldByWholeOctaves)
{
    const std::tuple<int, int, int> cases[] {
        { 127, 1, 116 }, { 0, -1, 11 }, { 60, 24, 84 }, { 100, 40, 116 }, { 5, -30, 11 }, { 0, -12, 0 }, { 115, 24, 127 },
    };
    for (const auto& [note, shift, result] : cases)
    {
        MPTransposer t;
        t.on = true;
        t.transpose = shift;
        EXPECT_EQ (process_events (t, { on (0, 1, note) }), (std::vector<Ev> { on (0, 1, result) })) << note << " + " << shift;
    }
}

TEST (NoteTransformer, OtherEventsPassAtTheirPositionsAndUnmatchedNoteOffsVanish)
{
    MPTransposer t;
    t.on = true;
    t.transpose = 5;
    const auto aftertouch = raw (4, { 0xa0, 60, 50 });
    const auto clock = raw (6, { 0xf8 });
    const auto bend = test::bend (9, 1, 0, 64);
    EXPECT_EQ (process_events (t, { off (0, 1, 30), cc (2, 1, 74, 10), on (3, 1, 60), aftertouch, clock, bend }),
               (std::vector<Ev> { cc (2, 1, 74, 10), on (3, 1, 65), aftertouch, clock, bend }));
}

TEST (NoteTransformer, VelocitiesTravelAsFloatsAndComeBackAsTheSameBytes)
{
    MPTransposer t;
    for (int v = 1; v < 128; ++v)
    {
        EXPECT_EQ (process_events (t, { on (0, 1, 60, v) }), (std::vector<Ev> { on (0, 1, 60, v) })) << v;
        process_events (t, { off (0, 1, 60) });
    }
    // Ties go to the even byte; everything is limited to 0..127.
    EXPECT_EQ (MidiBytes::velocity_byte (0.5f / 127.0f), 0);
    EXPECT_EQ (MidiBytes::velocity_byte (2.5f / 127.0f), 2);
    EXPECT_EQ (MidiBytes::velocity_byte (3.5f / 127.0f), 4);
    EXPECT_EQ (MidiBytes::velocity_byte (1.5f), 127);
    EXPECT_EQ (MidiBytes::velocity_byte (-0.2f), 0);
    EXPECT_EQ (MidiBytes::velocity_byte (std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST (NoteTransformer, PanicForgetsHeldNotesWithoutSendingAnything)
{
    Chord c {  0, 7, 0, 0, 0, 0  };
    process_events (c, { on (0, 1, 60), on (0, 2, 62) });
    c.panic();
    EXPECT_EQ (c.count, 0);
    EXPECT_EQ (c.keys.total, 0);
    EXPECT_TRUE (process_events (c, { off (0, 1, 60), off (0, 2, 62) }).empty());
}

TEST (NoteTransformer, MalformedNoteMessagesAreDroppedAndTouchNoTable)
{
    MPTransposer t;
    t.on = true;
    t.transpose = 3;
    const std::vector<Ev> in {
        raw (0, { 0x90, 60 }),       // truncated note-on
        raw (1, { 0x9f, 0xc8, 64 }), // note byte above 127 on channel 16
        raw (2, { 0x8f, 0xff, 0 }),  // such a note-off
        raw (3, { 0x90, 60, 0x80 }), // velocity byte above 127
        raw (4, { 0xf0, 1, 2, 3, 0xf7 }),
    };
    EXPECT_EQ (process_events (t, in), (std::vector<Ev> { raw (4, { 0xf0, 1, 2, 3, 0xf7 }) }));
    EXPECT_EQ (t.keys.total, 0);
    EXPECT_EQ (t.count, 0);
}

TEST (NoteTransformer, KeepsItsOwnStorageWhateverBufferTheCallerBrings)
{
    // A chord outgrows the caller's buffer, a transposition does not; fresh and reused caller
    // buffers alike get the right events.
    const auto sorted = [] (std::vector<Ev> v) {
        std::sort (v.begin(), v.end(), [] (const Ev& a, const Ev& b) { return a.note() < b.note(); });
        return v;
    };
    Chord chord { 0, 4, 7 };
    MPTransposer t;
    t.on = true;
    t.transpose = 2;
    juce::MidiBuffer reused;
    for (int block = 0; block < 6; ++block)
    {
        const int note = 20 + 12 * block;
        reused = make_buffer ({ on (block, 1, note) });
        chord.process (reused);
        EXPECT_EQ (sorted (events_of (reused)), (std::vector<Ev> { on (block, 1, note), on (block, 1, note + 4), on (block, 1, note + 7) }));
        t.process (reused);
        EXPECT_EQ (sorted (events_of (reused)), (std::vector<Ev> { on (block, 1, note + 2), on (block, 1, note + 6), on (block, 1, note + 9) }));

        auto fresh = make_buffer ({ off (block, 1, note) });
        chord.process (fresh);
        EXPECT_EQ (sorted (events_of (fresh)), (std::vector<Ev> { off (block, 1, note), off (block, 1, note + 4), off (block, 1, note + 7) }));
    }

    juce::MidiBuffer empty;
    t.process (empty);
    EXPECT_TRUE (empty.isEmpty());
}

// Most chunks hold no event, and the rewriters then do nothing at all: a stream cut into chunks
// with quiet ones between (a setting moving meanwhile, the caller's buffer grown by a chord and
// reused) gives what the same chunks give without the quiet ones, and a quiet chunk stays empty.
TEST (NoteTransformer, QuietChunksBetweenEventsChangeNothing)
{
    const std::vector<std::vector<Ev>> chunks {
        { on (0, 1, 60), on (3, 1, 64) }, { cc (1, 1, 123, 0) }, { on (2, 2, 40) }, { off (0, 2, 40), on (1, 1, 61) },
        { off (5, 1, 61) },
    };
    struct Run
    {
        Chord chord { 0, 4, 7 };
        NoteCleaner cleaner;
        juce::MidiBuffer buffer; // reused, as the audio loop reuses its chunk's buffer
        std::vector<std::vector<Ev>> out;

        void chunk (const std::vector<Ev>& events)
        {
            buffer.clear();
            for (const auto& e : events)
                buffer.addEvent (e.bytes.data(), (int) e.bytes.size(), (int) e.pos);
            chord.process (buffer);
            cleaner.process (buffer);
            out.push_back (events_of (buffer));
        }
    };
    Run plain, quiet;
    for (size_t k = 0; k < chunks.size(); ++k)
    {
        plain.chord.intervals[1] = quiet.chord.intervals[1] = 4 + (int) k;
        plain.chunk (chunks[k]);
        quiet.chunk (chunks[k]);
        for (int q = 0; q < 3; ++q)
        {
            quiet.chord.intervals[1] = 9; // moves while nothing plays: heard by no note
            quiet.chunk ({});
            ASSERT_TRUE (quiet.out.back().empty()) << "chunk " << k;
            quiet.out.pop_back();
        }
    }
    EXPECT_EQ (quiet.out, plain.out);
    EXPECT_EQ (quiet.chord.count, plain.chord.count);
    EXPECT_EQ (quiet.cleaner.keys.total, plain.cleaner.keys.total);
}

TEST (NoteTransformer, AKeyHeldPastTwoHundredFiftyFiveTimesDropsFurtherPressesAndStillEnds)
{
    // Within the record cap, one key pressed 300 times: the count stops at 255 and the rest are
    // dropped whole, so one release ends the note instead of leaving it to a wrapped count.
    MPTransposer t;
    std::vector<Ev> presses (300, on (0, 2, 60));
    EXPECT_EQ (process_events (t, presses), (std::vector<Ev> { on (0, 2, 60) }));
    EXPECT_EQ (t.count, 255);
    EXPECT_EQ (process_events (t, { off (1, 2, 60) }), (std::vector<Ev> { off (1, 2, 60) }));
    EXPECT_EQ (t.count, 0);
    EXPECT_EQ (t.keys.total, 0);
}

TEST (NoteTransformer, BeyondTheRecordCapWholePressesAreDroppedAndEveryProducedNoteStillEnds)
{
    // Six notes a press: 125 presses fill 750 of the 752 records; the rest are dropped whole,
    // never cut into partial chords.
    Chord c { 0, 1, 2, 3, 4, 5 };
    std::vector<Ev> presses;
    for (int ch = 1; ch <= 16; ++ch)
        for (int note = 0; note < 10; ++note)
            presses.push_back (on (0, ch, 40 + note * 6));
    const auto started = process_events (c, presses);
    EXPECT_EQ (c.count, 750);
    EXPECT_EQ (started.size(), 750u);
    EXPECT_EQ (c.mappings.size(), (size_t) NoteTransformer::max_mappings);

    std::vector<Ev> releases;
    for (int ch = 1; ch <= 16; ++ch)
        for (int note = 0; note < 10; ++note)
            releases.push_back (off (0, ch, 40 + note * 6));
    EXPECT_EQ (process_events (c, releases).size(), 750u);
    EXPECT_EQ (c.keys.total, 0);
    EXPECT_EQ (c.count, 0);
}

} // namespace
} // namespace tlvn
