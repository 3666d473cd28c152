/*
 * Drives the chord, scale and transpose blocks with MIDI events at absolute sample positions and
 * compares the output with expected events. NoteBlockFixture writes the settings, then a
 * MidiRunner passes each chunk through the listed blocks in order. The runner's time and the
 * blocks' held notes carry over between run calls, so positions must keep rising within a test,
 * and a setting must be written before the chunk that should hear it. The recurring rule is that a
 * release ends the notes its key started, whatever the settings have become since.
 */
#include "blocks/midi/midi_chain_fixture.h"
#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <functional>

namespace tlvn
{
namespace midi_note_blocks_test
{

using namespace test;

// Puts events at one position into a fixed order, so that a comparison does not depend on the
// order in which a chord's notes leave the block. Both sides of a comparison must go through it.
std::vector<Ev> sorted (std::vector<Ev> v)
{
    std::stable_sort (v.begin(), v.end(), [] (const Ev& a, const Ev& b) {
        // Bytes break the tie, status byte first: at one position on one channel a note-off (0x80)
        // sorts before a note-on (0x90).
        return a.pos != b.pos ? a.pos < b.pos : a.bytes < b.bytes;
    });
    return v;
}

struct NoteBlockFixture : MidiChainFixture
{
    // Writes T1, T2 and so on for as many values as are given. Intervals past the end of the list
    // keep what they had, so an empty list leaves the whole chord at its defaults.
    void set_chord (std::initializer_list<float> t) const
    {
        int i = 1;
        for (const float v : t)
            set ("midi_MidiChords_1_T" + juce::String (i++), v);
    }

    /** Switches on exactly the listed pitch classes. */
    void set_scale (std::initializer_list<int> on) const
    {
        // All twelve switches are written each time, so a later call replaces the earlier scale
        // instead of adding to it.
        for (int k = 0; k < 12; ++k)
            set_01 ("midi_MidiScale_1_P" + juce::String (k), std::find (on.begin(), on.end(), k) != on.end() ? 1.0f : 0.0f);
    }

    // Both arguments are in the parameters' own units, semitones and octaves; fractions are
    // allowed, and the block does the rounding.
    void set_trans (float trans, float oct) const
    {
        set ("midi_MidiTransposer_1_Trans", trans);
        set ("midi_MidiTransposer_1_Oct", oct);
    }
};

TEST (MidiNoteBlocks, NearestTakesHalvesAwayFromZero)
{
    // The pairs around each half tell this rounding from truncation and from rounding to even,
    // which would turn 2.5 into 2. NaN must give 0, since converting it straight to int is
    // undefined.
    const std::pair<float, int> cases[] = { { 2.4f, 2 }, { 2.5f, 3 }, { -2.5f, -3 }, { -2.4f, -2 }, { 0.49f, 0 },
                                            { -0.5f, -1 }, { 24.0f, 24 }, { std::nanf (""), 0 } };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ (MidiNoteBlock::nearest (value), expected) << value;
}

struct ChordCase
{
    const char* name;
    // An initializer_list only refers to its values. The rows have to stay in the array where they
    // are built; a row copied out of it would outlive its intervals.
    std::initializer_list<float> t;
    std::vector<Ev> in;
    std::vector<Ev> expected;
};

TEST (MidiChordBlock, TurnsEachNoteIntoItsChordAndEndsItWithTheKey)
{
    // A note outside 0 to 127 moves by octaves until it fits, and a note the chord already holds
    // is not struck twice. With -24 on key 3 the result is -21, then -9, then 3, which is the key
    // itself, so one note sounds.
    const ChordCase cases[] = {
        { "default passes notes, velocities, channels and positions",
          {},
          { on (10, 1, 60, 100), on (12, 5, 61, 17), off (40, 1, 60, 64), off (70, 5, 61, 3) },
          { on (10, 1, 60, 100), on (12, 5, 61, 17), off (40, 1, 60, 64), off (70, 5, 61, 3) } },
        { "0 4 7 starts and ends together",
          { 0, 4, 7 },
          { on (10, 1, 60, 90), off (45, 1, 60, 20) },
          { on (10, 1, 60, 90), on (10, 1, 64, 90), on (10, 1, 67, 90), off (45, 1, 60, 20), off (45, 1, 64, 20),
            off (45, 1, 67, 20) } },
        { "12 0 adds the root", { 12, 0 }, { on (3, 2, 60, 80), off (9, 2, 60) }, { on (3, 2, 60, 80), on (3, 2, 72, 80), off (9, 2, 60), off (9, 2, 72) } },
        { "0 0 7 skips the second zero", { 0, 0, 7 }, { on (3, 1, 60), off (9, 1, 60) }, { on (3, 1, 60), on (3, 1, 67), off (9, 1, 60), off (9, 1, 67) } },
        // 144 folds to 120, and the zero after 24 adds the note itself: 120 counted twice.
        { "folded into range", { 24 }, { on (0, 1, 120), on (1, 1, 3), off (5, 1, 120), off (6, 1, 3) },
          { on (0, 1, 120), on (1, 1, 3), on (1, 1, 27), off (5, 1, 120), off (6, 1, 3), off (6, 1, 27) } },
        { "minus 24 folded up", { -24 }, { on (0, 1, 3), off (5, 1, 3) }, { on (0, 1, 3), off (5, 1, 3) } },
        { "other messages at their positions",
          { 0, 7 },
          { cc (2, 3, 1, 64), on (4, 3, 50), bend (7, 3, 0, 70), raw (9, { 0xd2, 33 }), raw (11, { 0xa2, 50, 40 }), off (20, 3, 50) },
          { cc (2, 3, 1, 64), on (4, 3, 50), on (4, 3, 57), bend (7, 3, 0, 70), raw (9, { 0xd2, 33 }), raw (11, { 0xa2, 50, 40 }),
            off (20, 3, 50), off (20, 3, 57) } },
    };

    for (const auto& c : cases)
    {
        // A new fixture for each row keeps settings and held notes of one row out of the next.
        NoteBlockFixture f;
        f.set_chord (c.t);
        MidiRunner run ({ &f.chord() });
        // Running to 200 takes six chunks of 32 and one of 8, so most releases arrive in a later
        // chunk than their press and the block has to remember the chord in between.
        run.run (c.in, 200);
        EXPECT_EQ (sorted (run.out), sorted (c.expected)) << c.name;
        EXPECT_TRUE (run.hanging().empty()) << c.name;
    }
}

TEST (MidiChordBlock, SharedNotesAndChangesWhileHeldEndWithTheirOwnKeys)
{
    NoteBlockFixture f;
    f.set_chord ({ 0, 7 });
    MidiRunner run ({ &f.chord() });

    // C4 and G4 share G4: struck once, ended after both keys.
    EXPECT_EQ (sorted (run.run ({ on (0, 1, 60), on (40, 1, 67) }, 64)), sorted ({ on (0, 1, 60), on (0, 1, 67), on (40, 1, 74) }));
    // G4 is the fifth of the first key and the root of the second. Releasing C4 therefore ends C4
    // alone, and G4 waits for the other key.
    EXPECT_EQ (sorted (run.run ({ off (70, 1, 60) }, 96)), sorted ({ off (70, 1, 60) }));
    EXPECT_EQ (sorted (run.run ({ off (100, 1, 67) }, 128)), sorted ({ off (100, 1, 67), off (100, 1, 74) }));

    // T2 changed from 7 to 5 while C4 is held: G4 still ends at the release; the next C4 gives F4.
    run.run ({ on (130, 1, 60) }, 160);
    f.set ("midi_MidiChords_1_T2", 5.0f);
    // The release must use the notes stored at the press: working them out again from T2 = 5 would
    // end 65 and leave 67 sounding.
    EXPECT_EQ (sorted (run.run ({ off (170, 1, 60), on (180, 1, 60) }, 192)),
               sorted ({ off (170, 1, 60), off (170, 1, 67), on (180, 1, 60), on (180, 1, 65) }));

    // Switched off while held: the chord still ends with its key, later notes pass unchanged.
    run.chain_on = false;
    // The key held since 180 was struck with T2 = 5, so its release ends 60 and 65 even though the
    // chain is now off.
    EXPECT_EQ (sorted (run.run ({ on (200, 2, 40), off (210, 1, 60), off (220, 2, 40) }, 224)),
               sorted ({ on (200, 2, 40), off (210, 1, 60), off (210, 1, 65), off (220, 2, 40) }));
    run.chain_on = true;
    // The chain is on again, so this tests the block's own switch, which must let notes through
    // just as the chain's switch does.
    f.set_01 ("midi_MidiChords_1_IsOn", 0.0f);
    EXPECT_EQ (sorted (run.run ({ on (230, 1, 50), off (240, 1, 50) }, 256)), sorted ({ on (230, 1, 50), off (240, 1, 50) }));
    EXPECT_TRUE (run.hanging().empty());
}

TEST (MidiChordBlock, ReadsTheGlobalModulationOfItsIntervals)
{
    NoteBlockFixture f;
    f.set_chord ({ 0, 0 });
    // +0.1 of the 48-semitone range on T2: 4.8 semitones, rounded to 5.
    f.param ("midi_MidiChords_1_T2")->modulated_value._agg_sum.store (0.1f);
    // A different value in the sum this block must not read: 0.3 of 48 is 14.4 semitones, which
    // would give note 74 instead of 65.
    f.param ("midi_MidiChords_1_T2")->modulated_value._anticipated_sum.store (0.3f);
    MidiRunner run ({ &f.chord() });
    EXPECT_EQ (sorted (MidiRunner::note_ons (run.run ({ on (0, 1, 60) }, 32))), sorted ({ on (0, 1, 60), on (0, 1, 65) }));
}

TEST (MidiNoteBlocks, PanicForgetsHeldNotesAndSendsNothing)
{
    NoteBlockFixture f;
    f.set_chord ({ 0, 4 });
    f.set_trans (2, 0);
    MidiRunner run ({ &f.chord(), &f.scale(), &f.trans() });
    // Leaves notes of two channels held in all three blocks, so each one has something to forget.
    run.run ({ on (0, 1, 60), on (1, 2, 62) }, 32);

    for (auto* b : run.blocks)
    {
        b->on_midi_panic();
        // The runner holds plain VoiceBlock pointers; the cast reaches the note bookkeeping, where
        // both the records and the key counts must be back at zero.
        EXPECT_EQ (dynamic_cast<MidiNoteBlock*> (b)->get_transformer().count, 0);
        EXPECT_EQ (dynamic_cast<MidiNoteBlock*> (b)->get_transformer().keys.total, 0);
    }
    // An empty result shows two things: the panic left no note-offs waiting for the next chunk,
    // and releases of forgotten keys are swallowed.
    EXPECT_TRUE (run.run ({ off (40, 1, 60), off (41, 2, 62) }, 64).empty());
}

struct ScaleCase
{
    const char* name;
    std::initializer_list<int> classes;
    int note;
    int expected;
};

TEST (MidiScaleBlock, SnapsToTheNearestPitchClassSwitchedOn)
{
    // Named so that its values live as long as the test; the rows below copy only a reference to
    // them.
    const std::initializer_list<int> c_major { 0, 2, 4, 5, 7, 9, 11 };
    // The nearest class wins and a tie goes up: 61 lies one from both 60 and 62 and becomes 62.
    // Candidates below 0 do not count, so with only B on, note 1 goes to 11 although -1 is closer.
    // Above 127 the choice comes first and the octave after: from 127, 132 is nearer than 120 and
    // is then lowered to 120.
    const ScaleCase cases[] = {
        { "all on passes", { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 }, 61, 61 },
        { "C#4 up to D4", c_major, 61, 62 },
        { "F#4 up to G4", c_major, 66, 67 },
        { "Bb3 up to B3", c_major, 58, 59 },
        { "in the scale stays", c_major, 64, 64 },
        { "only A: below at 3 before above at 9", { 9 }, 60, 57 },
        { "only B: no candidate below 0", { 11 }, 1, 11 },
        { "only C: 132 lowered to 120", { 0 }, 127, 120 },
        { "none on passes", {}, 61, 61 },
    };
    for (const auto& c : cases)
    {
        NoteBlockFixture f;
        f.set_scale (c.classes);
        MidiRunner run ({ &f.scale() });
        // One key gives one note here, so the order is fixed and no sorting is needed. Channel,
        // velocity and release velocity must come through unchanged.
        EXPECT_EQ (run.run ({ on (5, 3, c.note, 77), off (20, 3, c.note, 9) }, 32),
                   (std::vector<Ev> { on (5, 3, c.expected, 77), off (20, 3, c.expected, 9) }))
            << c.name;
    }
}

TEST (MidiScaleBlock, KeysSnappedTogetherEndTogetherAndHeldNotesOutliveScaleChanges)
{
    NoteBlockFixture f;
    f.set_scale ({ 0, 2, 4, 5, 7, 9, 11 });
    MidiRunner run ({ &f.scale() });

    // 61 snaps to 62, and the real 62 then lands on a note already sounding: it is counted, not
    // struck again, so two releases are needed to end it.
    EXPECT_EQ (run.run ({ on (0, 1, 61), on (3, 1, 62) }, 32), (std::vector<Ev> { on (0, 1, 62) }));
    EXPECT_TRUE (run.run ({ off (33, 1, 61) }, 64).empty());
    EXPECT_EQ (run.run ({ off (70, 1, 62) }, 96), (std::vector<Ev> { off (70, 1, 62) }));

    run.run ({ on (100, 1, 61) }, 128);
    f.set_scale ({ 0 });
    // Key 61 is pressed a second time while held, first giving 62 and now 60. A single release
    // ends both, in the order they were started.
    EXPECT_EQ (run.run ({ on (130, 1, 61), off (140, 1, 61) }, 160),
               (std::vector<Ev> { on (130, 1, 60), off (140, 1, 62), off (140, 1, 60) }));

    // Off: new notes pass; the snapped ones still end at their release.
    run.run ({ on (170, 1, 61) }, 192);
    run.chain_on = false;
    // The press at 170 snapped to 60 under the scale of C alone, so 60 is what its release must
    // end, while 63 passes untouched.
    EXPECT_EQ (run.run ({ on (200, 1, 63), off (210, 1, 61), off (220, 1, 63) }, 224),
               (std::vector<Ev> { on (200, 1, 63), off (210, 1, 60), off (220, 1, 63) }));
    EXPECT_TRUE (run.hanging().empty());
}

struct TransCase
{
    float trans, oct;
    int note, expected;
};

TEST (MidiTransposeBlock, ShiftsBySemitonesAndOctavesFoldedIntoRange)
{
    // Trans is rounded before it is added: -2.6 becomes -3, so 60 gives 57. Folding goes by whole
    // octaves: 100 + 24 + 36 is 160, then 148, 136 and 124; 10 - 60 is -50 and climbs back to 10.
    const TransCase cases[] = {
        { 7, 0, 60, 67 }, { 2.4f, 0, 60, 62 }, { -2.6f, 0, 60, 57 }, { -12, 1, 60, 60 },
        { 24, 3, 100, 124 }, { -24, -3, 10, 10 }, { 0, 0, 0, 0 }, { 24, 3, 127, 127 },
    };
    for (const auto& c : cases)
    {
        NoteBlockFixture f;
        f.set_trans (c.trans, c.oct);
        MidiRunner run ({ &f.trans() });
        EXPECT_EQ (run.run ({ on (9, 4, c.note, 33), off (19, 4, c.note, 1) }, 32),
                   (std::vector<Ev> { on (9, 4, c.expected, 33), off (19, 4, c.expected, 1) }))
            << c.trans << " " << c.oct << " " << c.note;
    }
}

TEST (MidiTransposeBlock, ANoteProducedTwiceEndsAfterBothKeysAndChangesNeverStrandNotes)
{
    NoteBlockFixture f;
    f.set_trans (0, 1);
    f.set_01 ("midi_MidiTransposer_1_IsOn", 0.0f);
    MidiRunner run ({ &f.trans() });

    // 48 held while off, then 36 shifted onto 48 while on: counted, not struck again.
    EXPECT_EQ (run.run ({ on (0, 1, 48) }, 32), (std::vector<Ev> { on (0, 1, 48) }));
    f.set_01 ("midi_MidiTransposer_1_IsOn", 1.0f);
    EXPECT_TRUE (run.run ({ on (40, 1, 36) }, 64).empty());
    // Key 36 still holds note 48, so releasing the key that struck it must send nothing.
    EXPECT_TRUE (run.run ({ off (70, 1, 48) }, 96).empty());
    EXPECT_EQ (run.run ({ off (100, 1, 36) }, 128), (std::vector<Ev> { off (100, 1, 48) }));

    // Trans changed while held: the held note ends at its release; the next one moves.
    run.run ({ on (130, 1, 60) }, 160);
    f.set_trans (5, 0);
    // The held key sounds as 72 from the octave shift in force at its press; the next press uses
    // the new shift and gives 65.
    EXPECT_EQ (run.run ({ off (165, 1, 60), on (170, 1, 60), off (180, 1, 60) }, 192),
               (std::vector<Ev> { off (165, 1, 72), on (170, 1, 65), off (180, 1, 65) }));
}

TEST (MidiTransposeBlock, ModulationActsThroughTheAnticipatedValues)
{
    NoteBlockFixture f;
    f.set_trans (0, 0);
    auto trans = f.param ("midi_MidiTransposer_1_Trans");
    // The aggregate sum is not this block's: only the anticipated one moves the notes.
    trans->modulated_value._agg_sum.store (0.5f);
    MidiRunner run ({ &f.trans() });
    // Had the aggregate sum been read, half of the 48-semitone range would have moved the note up
    // 24, to 84.
    EXPECT_EQ (MidiRunner::note_ons (run.run ({ on (0, 1, 60) }, 32)), (std::vector<Ev> { on (0, 1, 60) }));
    trans->modulated_value._anticipated_sum.store (-0.125f); // -6 semitones
    f.param ("midi_MidiTransposer_1_Oct")->modulated_value._anticipated_sum.store (1.0f); // to +3 octaves
    // 60 - 6 + 36 = 90. The octave sum of 1.0 starts from the middle of the range and overshoots
    // it, so it is held at the top, +3.
    EXPECT_EQ (MidiRunner::note_ons (run.run ({ on (40, 1, 60) }, 64)), (std::vector<Ev> { on (40, 1, 90) }));
}

/** Abusive input through the whole chain of note blocks: each row must neither crash nor leave
    a note sounding once every key is released. */
TEST (MidiNoteBlocks, SettingsChangedWhileSwitchedOffAreHeardOnceSwitchedOn)
{
    // A block switched off reads none of its settings; the chunk that switches it on again
    // must take the settings changed meanwhile, not those it last read.
    const struct
    {
        const char* on_id;
        std::function<void (const NoteBlockFixture&, bool)> set; // the first settings, or the changed ones
        // Takes the fixture as an argument because each row runs on a fixture of its own, built in
        // the loop.
        std::function<VoiceBlock& (NoteBlockFixture&)> block;
        std::vector<Ev> first, changed;
    } rows[] = {
        { "midi_MidiChords_1_IsOn",
          [] (const NoteBlockFixture& f, bool changed) { f.set_chord ({ 0, changed ? 4.0f : 7.0f }); },
          [] (NoteBlockFixture& f) -> VoiceBlock& { return f.chord(); },
          { on (0, 1, 60), on (0, 1, 67) },
          { on (64, 1, 60), on (64, 1, 64) } },
        { "midi_MidiScale_1_IsOn",
          [] (const NoteBlockFixture& f, bool changed) { f.set_scale ({ changed ? 2 : 0 }); },
          [] (NoteBlockFixture& f) -> VoiceBlock& { return f.scale(); },
          { on (0, 1, 60) },
          { on (64, 1, 62) } },
        { "midi_MidiTransposer_1_IsOn",
          [] (const NoteBlockFixture& f, bool changed) { f.set_trans (changed ? 5.0f : 2.0f, 0.0f); },
          [] (NoteBlockFixture& f) -> VoiceBlock& { return f.trans(); },
          { on (0, 1, 62) },
          { on (64, 1, 65) } },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.on_id);
        NoteBlockFixture f;
        row.set (f, false);
        MidiRunner run ({ &row.block (f) });
        EXPECT_EQ (sorted (MidiRunner::note_ons (run.run ({ on (0, 1, 60), off (20, 1, 60) }, 32))), sorted (row.first));

        f.set_01 (row.on_id, 0.0f);
        // A chunk with the block off before the settings change, and another after it, let the
        // block see both states while it reads none of its settings.
        run.run ({}, 48);
        row.set (f, true);
        run.run ({}, 56);
        f.set_01 (row.on_id, 1.0f);
        // The first chunk after switching on covers 56 to 88 and already holds the press at 64, so
        // there is no earlier chunk in which the block could catch up.
        EXPECT_EQ (sorted (MidiRunner::note_ons (run.run ({ on (64, 1, 60), off (80, 1, 60) }, 96))), sorted (row.changed));
    }
}

TEST (MidiNoteBlocks, BadInputLeavesNothingHangingOnceEveryKeyIsUp)
{
    struct Row
    {
        const char* name;
        std::vector<Ev> in;
    };
    std::vector<Ev> burst;
    // Velocity runs from 1 to 127 and skips 0, which would make the event a note-off. The channel
    // and note pairs repeat after 128 presses, so the burst also strikes keys that are already
    // held.
    for (int i = 0; i < 600; ++i)
        burst.push_back (on (i % 32, i % 16 + 1, (i * 7) % 128, i % 127 + 1));
    std::vector<Ev> burst_release;
    for (int i = 0; i < 600; ++i)
        burst_release.push_back (off (64 + i % 32, i % 16 + 1, (i * 7) % 128));

    // The releases start at 64, two chunks after the presses, so the whole burst is held at once.
    std::vector<Ev> burst_all = burst;
    burst_all.insert (burst_all.end(), burst_release.begin(), burst_release.end());

    const Row rows[] = {
        { "note-offs without note-ons", { off (0, 1, 60), off (3, 16, 0), off (5, 1, 127) } },
        { "velocity-0 note-ons end notes", { on (0, 1, 60), raw (10, { 0x90, 60, 0 }), raw (12, { 0x90, 61, 0 }) } },
        { "duplicate note-ons", { on (0, 1, 60), on (1, 1, 60), on (2, 1, 60), off (40, 1, 60) } },
        { "events outside the chunk", { on (-3, 1, 60), on (31, 1, 61), off (90, 1, 61), off (95, 1, 60) } },
        { "malformed and short messages", { raw (0, { 0x90, 60 }), raw (1, { 0x90, 200, 3 }), raw (2, { 0x80 }), on (3, 1, 70), off (4, 1, 70) } },
        { "a burst of hundreds of notes", burst_all },
    };

    for (const auto& row : rows)
    {
        NoteBlockFixture f;
        f.set_chord ({ 0, 3, 7, 10, 14, 17 });
        f.set_scale ({ 0, 2, 4, 7, 9 });
        f.set_trans (-5, 1);
        MidiRunner run ({ &f.chord(), &f.scale(), &f.trans() });
        run.run (row.in, 256);
        EXPECT_TRUE (run.hanging().empty()) << row.name;
        for (auto* b : run.blocks)
        {
            // Checks the bookkeeping as well as the output: a record left behind makes no sound
            // here but would take up room for later notes.
            EXPECT_EQ (dynamic_cast<MidiNoteBlock*> (b)->get_transformer().count, 0) << row.name;
            EXPECT_EQ (dynamic_cast<MidiNoteBlock*> (b)->get_transformer().keys.total, 0) << row.name;
        }
    }
}

TEST (MidiNoteBlocks, BurstsPastTheCapsDropWholeNoteOnsWithoutAllocating)
{
    NoteBlockFixture f;
    f.set_chord ({ 0, 3, 7, 10, 14, 17 });
    f.set_scale ({ 0, 2, 4, 5, 7, 9, 11 });
    f.set_trans (3, 0);
    MidiRunner run ({ &f.chord(), &f.scale(), &f.trans() });

    // 2000 distinct presses in one chunk: far beyond 752 records and 12,296 bytes; then the same
    // key 300 times (past a count of 255), and the panic.
    std::vector<Ev> presses;
    // The note rises by one after each sixteen channels and stays within 20 to 99; press 1280
    // comes back to channel 1, note 20.
    for (int i = 0; i < 2000; ++i)
        presses.push_back (on (i % 32, i % 16 + 1, 20 + (i / 16) % 80, 90));
    for (int i = 0; i < 300; ++i)
        presses.push_back (on (5, 1, 60, 90));
    std::vector<Ev> releases;
    for (int i = 0; i < 2000; ++i)
        releases.push_back (off (32 + i % 32, i % 16 + 1, 20 + (i / 16) % 80));
    // One release for the 300 presses of this key: it must end them all.
    releases.push_back (off (40, 1, 60));

    // Only the blocks' own calls are counted, not the building of the chunks.
    auto press_chunk = make_buffer (presses);
    auto release_chunk = make_buffer (releases, 32);
    // Room is reserved before counting starts, so a growing buffer is not mistaken for an
    // allocation by a block.
    press_chunk.ensureSize (65536);
    release_chunk.ensureSize (65536);
    {
        AllocationCounter counter;
        for (auto* b : run.blocks)
            b->process_midi (press_chunk, 32, true);
        for (auto* b : run.blocks)
            b->process_midi (release_chunk, 32, true);
        for (auto* b : run.blocks)
            b->on_midi_panic();
        // Where the counter is not active its numbers prove nothing, so only the note checks below
        // apply.
        if (AllocationCounter::is_active())
        {
            EXPECT_EQ (counter.allocations(), 0);
            EXPECT_EQ (counter.frees(), 0);
        }
    }
    // The blocks were called directly, so the output is handed to the runner here for hanging() to
    // judge.
    run.out = events_of (press_chunk);
    for (const auto& e : events_of (release_chunk, 32))
        run.out.push_back (e);

    // Much was dropped, but what started has ended.
    const auto ons = MidiRunner::note_ons (run.out);
    // Guards the next check, which would also pass if every note had been dropped.
    EXPECT_GT (ons.size(), 50u);
    EXPECT_TRUE (run.hanging().empty());
}

TEST (MidiChordBlock, AChordThatDoesNotFitIsDroppedWhole)
{
    NoteBlockFixture f;
    f.set_chord ({ 0, 3, 7, 10, 14, 17 });
    MidiRunner run ({ &f.chord() });
    // 125 six-note chords fill 750 records; the 126th would need 756: nothing of it sounds.
    std::vector<Ev> presses;
    // Roots on one channel lie an octave apart and the six intervals fall on six different pitch
    // classes, so no note is shared. The highest is 94 + 17 = 111, so nothing is folded either.
    for (int i = 0; i < 126; ++i)
        presses.push_back (on (0, i % 16 + 1, 10 + i / 16 * 12, 90));
    const auto started = run.run (presses, 32);
    // With 752 records, two are still free after 125 chords; a count of 752 would mean that part
    // of the last chord was let in.
    EXPECT_EQ (f.chord()._chord.count, 750);
    EXPECT_EQ (started.size(), 750u); // no two chords of a channel share a note
    for (const int note : { 94, 97, 101, 104, 108, 111 }) // the 126th: channel 14 from note 94
        EXPECT_EQ (std::count (started.begin(), started.end(), on (0, 14, note, 90)), 0) << note;

    // A later press still fits once a chord has ended.
    run.run ({ off (40, 1, 10) }, 64);
    // The ended chord gives back six records, 750 to 744, so the chord refused before now fits
    // whole.
    EXPECT_EQ (MidiRunner::note_ons (run.run ({ on (70, 14, 94, 90) }, 96)).size(), 6u);
}

} // namespace
} // namespace tlvn
