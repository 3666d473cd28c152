/*
 * Plays keyboard events through the arpeggiator in short blocks and compares the output with
 * sample times worked out by hand. Rig keeps the absolute time: at queues an event, run_until
 * hands each block its events and collects what comes out, and note_ons, notes and hanging read
 * that output. Settings are changed between two run_until calls, so they take effect at a block
 * border. Further tests take the parts alone: FlexibleEventDelay, whose events leave after a delay
 * given block by block, and TicDivider, which calls one hook for events and one for tics.
 */
#include "dsp/midi/arpeggiator.h"
#include "dsp/midi/midi_test_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace tlvn
{
namespace arpeggiator_test
{

using namespace test;

/** An arpeggiator driven the way its block drives it: 48 kHz, rate 16 at 120 BPM (a step is
    6000 samples), blocks of 32. Events and output carry absolute sample times. */
struct Rig
{
    ClassicArp arp;
    int64_t now = 0;
    std::vector<Ev> pending;
    std::vector<Ev> out;

    // mode runs from 0 to 7 and is passed on as a pattern value from 0 to 1, so mode 4 becomes 4 /
    // 7. The order test checks that the arpeggiator gets the same mode back.
    Rig (int octaves = 0, int mode = 0)
    {
        arp.set_sample_rate (48000.0);
        arp.set_tempo (16.0, 120.0);
        arp.enabled = true;
        arp.set_retrigger_mode (ClassicArp::on_note_on);
        arp.steps = 16;
        arp.octaves = octaves;
        arp.pattern = (float) mode / 7.0f;
    }

    void at (const Ev& e) { pending.push_back (e); }

    // Plays up to but not including until. The last block may be shorter than 32, and the next
    // call goes on from there. An event queued for a time already passed stays in pending and is
    // never played.
    void run_until (int64_t until)
    {
        while (now < until)
        {
            const int n = (int) std::min<int64_t> (32, until - now);
            std::vector<Ev> block;
            for (auto it = pending.begin(); it != pending.end();)
            {
                if (it->pos >= now && it->pos < now + n)
                {
                    block.push_back (*it);
                    it = pending.erase (it);
                }
                else
                {
                    ++it;
                }
            }
            // A stable sort keeps events of one sample in the order they were queued, which the
            // play-order tests rely on.
            std::stable_sort (block.begin(), block.end(), [] (const Ev& a, const Ev& b) { return a.pos < b.pos; });
            auto buffer = make_buffer (block, now);
            arp.process (buffer, n);
            const auto produced = events_of (buffer, now);
            out.insert (out.end(), produced.begin(), produced.end());
            now += n;
        }
    }

    std::vector<Ev> note_ons() const
    {
        std::vector<Ev> r;
        std::copy_if (out.begin(), out.end(), std::back_inserter (r), [] (const Ev& e) { return e.is_note_on(); });
        return r;
    }

    // The cut at count matters: beat k falls at 31 + 6000 k, one sample before a run to
    // clock_start + k * step_len ends, so one note more than the k wanted has sounded.
    std::vector<int> notes (size_t count) const
    {
        std::vector<int> r;
        for (const auto& e : note_ons())
            if (r.size() < count)
                r.push_back (e.note());
        return r;
    }

    /** Notes left sounding at the end, as a synth would see the output. */
    std::vector<std::pair<int, int>> hanging() const
    {
        // A key is channel and note together, and one note-off ends it however many note-ons came
        // before.
        std::map<std::pair<int, int>, bool> sounding;
        for (const auto& e : out)
        {
            if (e.is_note_on())
                sounding[{ e.channel(), e.note() }] = true;
            else if (e.is_note_off())
                sounding[{ e.channel(), e.note() }] = false;
        }
        std::vector<std::pair<int, int>> r;
        for (const auto& [key, on_now] : sounding)
            if (on_now)
                r.push_back (key);
        return r;
    }
};

constexpr int64_t step_len = 6000;
constexpr int64_t clock_start = 32; // the first block switches the player on; the clock starts with the next

TEST (Arpeggiator, SixteenthsAt120HaveTicsOf125SamplesAndAGateOf5699)
{
    Rig rig;
    EXPECT_EQ (rig.arp.samples_per_tic, 125.0);
    rig.at (on (clock_start, 1, 60));
    // The end is exclusive, so the last sample played is 18031 + 5699, where the fourth note-off
    // falls.
    rig.run_until (18031 + 5700);

    // The first tic falls on the clock's first sample, the next 124 samples later, then every
    // 125: beats at 32, 6031, 12031, ...
    const int64_t starts[] { 32, 6031, 12031, 18031 };
    std::vector<Ev> expected;
    for (const auto s : starts)
    {
        expected.push_back (on (s, 1, 60, 100));
        expected.push_back (off (s + 5699, 1, 60, 100));
    }
    EXPECT_EQ (rig.out, expected);
}

TEST (Arpeggiator, EachOrderPlaysTheKeysAsItsTableSays)
{
    struct Case
    {
        const char* what;
        int mode, octaves;
        std::vector<int> pressed, expected;
    };
    // octaves counts those added above the keys, so 1 means two. In the first row six notes make a
    // round: two rounds and four more notes fill the 16 steps, then 60 starts again. In the last
    // row 120 + 12 = 132 exceeds 127 and folds back to 120.
    const Case cases[] {
        { "up over two octaves, restarting at step 16", 0, 1, { 60, 64, 67 },
          { 60, 64, 67, 72, 76, 79, 60, 64, 67, 72, 76, 79, 60, 64, 67, 72, 60, 64 } },
        { "up, each key through its octaves", 1, 1, { 60, 64, 67 }, { 60, 72, 64, 76, 67, 79 } },
        { "down, octaves still rising", 2, 1, { 60, 64, 67 }, { 67, 64, 60, 79, 76, 72 } },
        { "down, each key through its octaves", 3, 1, { 60, 64, 67 }, { 67, 79, 64, 76, 60, 72 } },
        { "up and down without repeated ends", 4, 0, { 60, 64, 67 }, { 60, 64, 67, 64, 60, 64, 67, 64 } },
        { "up and down with repeated ends", 5, 0, { 60, 64, 67 }, { 60, 64, 67, 67, 64, 60, 60, 64 } },
        { "up and down, one key", 4, 0, { 60 }, { 60, 60, 60 } },
        { "up and down with ends, one key", 5, 0, { 60 }, { 60, 60, 60 } },
        { "up and down, two keys alternate", 4, 0, { 60, 64 }, { 60, 64, 60, 64 } },
        { "as played", 7, 0, { 67, 60, 64 }, { 67, 60, 64, 67, 60, 64 } },
        { "as played over two octaves", 7, 1, { 67, 60 }, { 67, 60, 79, 72, 67 } },
        { "keys near the top fold back by octaves", 1, 4, { 120 }, { 120, 120, 120, 120, 120, 120 } },
    };
    for (const auto& c : cases)
    {
        Rig rig (c.octaves, c.mode);
        for (const int note : c.pressed)
            rig.at (on (clock_start, 1, note));
        rig.run_until (clock_start + (int64_t) c.expected.size() * step_len);
        EXPECT_EQ (rig.notes (c.expected.size()), c.expected) << c.what;
        EXPECT_EQ (rig.arp.mode, c.mode) << c.what;
    }
}

TEST (Arpeggiator, RandomOrderPlaysOnlyHeldKeysInRisingOctaves)
{
    Rig rig (1, 6);
    for (const int note : { 60, 64, 67 })
        rig.at (on (clock_start, 1, note));
    rig.run_until (clock_start + 12 * step_len);
    const auto notes = rig.notes (12);
    ASSERT_EQ (notes.size(), 12u);
    for (size_t s = 0; s < notes.size(); ++s)
    {
        // Three keys fill one octave, so step 4 has (4 / 3) % 2 = 1 and lies in the upper one: a
        // 76 there must come from key 64. Twelve steps end before the restart at 16.
        const int base = notes[s] - 12 * (int) ((s / 3) % 2);
        EXPECT_TRUE (base == 60 || base == 64 || base == 67) << s << ": " << notes[s];
    }
}

TEST (Arpeggiator, PressingAHeldKeyAgainMovesItToTheEndOfThePlayOrder)
{
    Rig rig (0, 7);
    for (const int note : { 67, 60, 64 })
        rig.at (on (clock_start, 1, note));
    // The press at 17932 lies between the tics at 17906 and 18031, so the restart lands on the
    // fourth beat and the grid does not shift. The order is then 67, 64, 60.
    rig.at (on (clock_start + 3 * step_len - 100, 1, 60)); // restarts the pattern as well
    rig.run_until (clock_start + 6 * step_len);
    EXPECT_EQ (rig.notes (6), (std::vector<int> { 67, 60, 64, 67, 64, 60 }));
}

TEST (Arpeggiator, TheRestartSettingOffGivesEightSteps)
{
    // The setting is rounded first: 3.49 becomes 3, the off position, and 3.5 becomes 4. 40 is
    // limited to 32.
    const std::pair<float, int> settings[] { { 3.0f, 8 }, { 3.49f, 8 }, { 3.5f, 4 }, { 4.0f, 4 }, { 16.5f, 17 }, { 40.0f, 32 } };
    for (const auto& [setting, steps] : settings)
        EXPECT_EQ (ClassicArp::steps_for_setting (setting), steps) << setting;

    Rig rig;
    rig.arp.steps = ClassicArp::steps_for_setting (3.0f);
    for (const int note : { 60, 64, 67 })
        rig.at (on (clock_start, 1, note));
    rig.run_until (clock_start + 10 * step_len);
    EXPECT_EQ (rig.notes (10), (std::vector<int> { 60, 64, 67, 60, 64, 67, 60, 64, 60, 64 }));
}

TEST (Arpeggiator, RetriggerModesDecideWhichPressesRestartThePattern)
{
    // A restart shows as a note within one tic (125 samples) of the press; every press lies
    // far from the beats of every mode's grid.
    struct Case
    {
        const char* what;
        int mode;
        bool first_key, second_key, new_phrase;
    };
    const Case cases[] {
        { "NOTE-ON: every key", ClassicArp::on_note_on, true, true, true },
        { "LEGATO: only a key pressed while none is held", ClassicArp::on_first_note, true, false, true },
        { "FREE: never", ClassicArp::free_running, false, false, false },
    };
    // With LEGATO the press at 100 sounds on the tic at 156, so beats follow at 6156 and 12156 and
    // the second press at 9156 lies halfway between them. The phrase starts after both keys are
    // released.
    const int64_t first = 100, second = 9156, release = 15000, phrase = 21156;
    for (const auto& c : cases)
    {
        Rig rig;
        rig.arp.set_retrigger_mode (c.mode);
        rig.at (on (first, 1, 60));
        rig.at (on (second, 1, 64));
        rig.at (off (release, 1, 60));
        rig.at (off (release, 1, 64));
        rig.at (on (phrase, 1, 67));
        rig.run_until (phrase + step_len);

        auto restarted_at = [&rig] (int64_t press) {
            const auto ons = rig.note_ons();
            return std::any_of (ons.begin(), ons.end(), [press] (const Ev& e) { return e.pos >= press && e.pos <= press + 125; });
        };
        EXPECT_EQ (restarted_at (first), c.first_key) << c.what;
        EXPECT_EQ (restarted_at (second), c.second_key) << c.what;
        EXPECT_EQ (restarted_at (phrase), c.new_phrase) << c.what;
        if (c.second_key)
            EXPECT_EQ (rig.note_ons()[2].note(), 60) << "a restart plays step 0, the lowest key";
    }
}

TEST (Arpeggiator, TheSameNoteOnTwoChannelsIsTwoKeysOrderedByChannel)
{
    Rig rig;
    rig.at (on (clock_start, 3, 60, 90));
    rig.at (on (clock_start, 2, 60, 80));
    rig.run_until (18031 + 5700);
    const auto ons = rig.note_ons();
    ASSERT_EQ (ons.size(), 4u);
    // Channel 3 was pressed first, yet channel 2 leads: equal notes are ordered by channel. Each
    // key keeps its own velocity, down to its note-offs.
    const int channels[] { 2, 3, 2, 3 };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (ons[i].channel(), channels[i]);
        EXPECT_EQ (ons[i].velocity(), channels[i] == 2 ? 80 : 90);
    }
    const auto offs = std::count_if (rig.out.begin(), rig.out.end(), [] (const Ev& e) {
        return e.is_note_off() && e.channel() == 3 && e.note() == 60 && e.velocity() == 90;
    });
    EXPECT_EQ (offs, 2);
}

TEST (Arpeggiator, WhileOnOnlyNonNoteEventsPassAtTheirOwnPositions)
{
    Rig rig;
    rig.at (on (clock_start, 1, 60));
    rig.at (cc (1000, 4, 1, 20));
    rig.at (bend (1001, 4, 0, 70));
    // The keyboard's release is swallowed, and the arpeggiator's own note-off, due at 32 + 5699 =
    // 5731, lies past the end.
    rig.at (off (2000, 1, 60));
    rig.run_until (3000);
    EXPECT_EQ (rig.out, (std::vector<Ev> { on (32, 1, 60), cc (1000, 4, 1, 20), bend (1001, 4, 0, 70) }));
}

TEST (Arpeggiator, SwitchingOffEndsEveryArpNoteAtPositionZeroAndThenPassesTheKeyboard)
{
    Rig rig;
    rig.at (on (clock_start, 1, 60, 90));
    rig.run_until (clock_start + 3000);
    // The note begun at 32 would end at 5731 but is ended at 3032, the start of this block. Key 60
    // went to the arpeggiator, so its release is swallowed; key 70 is passed on, so its release
    // must follow or the note would hang.
    rig.arp.enabled = false;
    const int64_t off_block = rig.now;
    rig.at (on (off_block + 5, 1, 70)); // pressed in the very block that switches off
    rig.at (off (off_block + 40, 1, 60));
    rig.at (off (off_block + 50, 1, 70));
    rig.run_until (off_block + 100);

    const std::vector<Ev> expected {
        on (32, 1, 60, 90),
        off (off_block, 1, 60, 90), // the waiting note-off, with the note's velocity, and only it
        on (off_block + 5, 1, 70),
        off (off_block + 50, 1, 70), // the key's release arrives (its held arp key's does not)
    };
    EXPECT_EQ (rig.out, expected);
    EXPECT_TRUE (rig.hanging().empty());
}

TEST (Arpeggiator, SwitchingOnEndsNotesPlayedWhileOffAndTakesKeysOfThatBlock)
{
    Rig rig;
    rig.arp.enabled = false;
    rig.at (on (0, 1, 50));
    rig.run_until (64);
    // Key 50 was played while off, so it is ended here and does not join the pattern: as the lower
    // key it would otherwise sound at 96 instead of 62.
    rig.arp.enabled = true;
    rig.at (on (64 + 3, 1, 62)); // pressed in the very block that switches on
    rig.at (off (64 + 20000, 1, 50));
    rig.at (off (64 + 20000, 1, 62));
    rig.run_until (64 + 30000);

    ASSERT_GE (rig.out.size(), 3u);
    EXPECT_EQ (rig.out[0], on (0, 1, 50));
    EXPECT_EQ (rig.out[1], off (64, 1, 50, 127));
    const auto ons = rig.note_ons();
    ASSERT_GE (ons.size(), 3u);
    EXPECT_EQ (ons[1], on (96, 1, 62)) << "the pattern starts with the next block";
    // The first step is one sample short: 124 + 47 * 125 = 5999.
    EXPECT_EQ (ons[2].pos, 96 + 5999);
    EXPECT_TRUE (rig.hanging().empty());
}

TEST (Arpeggiator, PanicForgetsEverythingWithoutAMessage)
{
    Rig rig;
    rig.at (on (clock_start, 1, 60));
    rig.run_until (clock_start + 1000);
    const auto before = rig.out.size();
    // The waiting note-off is dropped too, so the arpeggiator never ends the note now sounding. A
    // step of -1 makes the next one step 0.
    rig.arp.panic();
    EXPECT_EQ (rig.arp.keys.size(), 0);
    EXPECT_TRUE (rig.arp.delay.events.empty());
    EXPECT_EQ (rig.arp.cleaner.keys.total, 0);
    EXPECT_EQ (rig.arp.step, -1);
    rig.run_until (clock_start + 3 * step_len);
    EXPECT_EQ (rig.out.size(), before);

    // Keys right after a panic start the pattern at step 0 even where presses do not restart.
    Rig free;
    free.arp.set_retrigger_mode (ClassicArp::free_running);
    free.at (on (clock_start, 1, 60));
    free.run_until (clock_start + 2 * step_len + 100);
    free.arp.panic();
    const int64_t pressed = free.now;
    free.at (on (pressed, 1, 64));
    free.at (on (pressed, 1, 67));
    free.run_until (pressed + 125); // the next tic
    ASSERT_TRUE (free.out.back().is_note_on());
    EXPECT_EQ (free.out.back().note(), 64);
    EXPECT_GT (free.out.back().pos, pressed);
}

TEST (Arpeggiator, GateChangesAlsoMoveNoteOffsAlreadyWaiting)
{
    Rig rig;
    rig.at (on (clock_start, 1, 60));
    rig.run_until (clock_start + 100);
    // The gate is applied while the note-off waits, not fixed when the note starts, so its time
    // moves from 5731 to 3032.
    rig.arp.gate = 0.5f;
    rig.run_until (clock_start + 5000);
    EXPECT_EQ (rig.out.back(), off (clock_start + 3000, 1, 60, 100));

    // Gate above a step: a repeated note ends the sounding one at its own step, then sounds
    // for its gate.
    Rig overlap;
    // 2.5 steps are 15000 samples, so the first note would last until 15032. The beat at 6031 ends
    // it instead, and nothing may follow at 15032, where it would cut the third note short.
    overlap.arp.gate = 2.5f;
    overlap.at (on (clock_start, 1, 60));
    overlap.run_until (clock_start + 3 * step_len);
    overlap.at (off (overlap.now, 1, 60));
    overlap.run_until (overlap.now + 4 * step_len);
    std::vector<Ev> expected;
    for (const int64_t beat : { 32, 6031, 12031, 18031 })
    {
        if (beat != 32)
            expected.push_back (off (beat, 1, 60, 100));
        expected.push_back (on (beat, 1, 60, 100));
    }
    expected.push_back (off (18031 + 15000, 1, 60, 100)); // the fourth note, 2.5 steps long
    EXPECT_EQ (overlap.out, expected);
}

TEST (FlexibleEventDelay, EmitsEarliestFirstWithTheDelayOfTheBlockWhereItFallsDue)
{
    FlexibleEventDelay d;
    d.add (10, juce::MidiMessage::noteOff (1, 1));
    d.add (5, juce::MidiMessage::noteOff (1, 2));
    d.add (10, juce::MidiMessage::noteOff (1, 3));

    juce::MidiBuffer out;
    // add takes an event's own time and process adds the delay: 5 + 30 = 35 lies past this block
    // of 0 to 31. In the next block a delay of 0 makes all three overdue, and equal times leave in
    // the order they were added.
    d.process (out, 32, 30); // due 35 and 40: a later block
    EXPECT_TRUE (out.isEmpty());
    d.process (out, 32, 0); // the delay now 0: all overdue, at position 0
    EXPECT_EQ (events_of (out), (std::vector<Ev> { off (0, 1, 2, 0), off (0, 1, 1, 0), off (0, 1, 3, 0) }));
    EXPECT_EQ (d.now, 64);

    juce::MidiBuffer late;
    d.add (70, juce::MidiMessage::noteOff (2, 9));
    // now is 64 and 70 + 20 = 90, hence position 26.
    d.process (late, 32, 20);
    EXPECT_EQ (events_of (late), (std::vector<Ev> { off (26, 2, 9, 0) }));
}

/** Records what the divider hands to its hooks. */
struct TicProbe : TicDivider
{
    std::vector<std::string> seen;
    void _handle_next_tic (int position, double) override { seen.push_back ("tic@" + std::to_string (position)); }
    void _handle_next_msg (const juce::MidiMessage& m, int position) override
    {
        seen.push_back ("cc" + std::to_string (m.getControllerValue()) + "@" + std::to_string (position));
    }
};

TEST (TicDivider, EventsComeBeforeTheTicOfTheirSampleAndAtMostOneTicFallsOnASample)
{
    TicProbe p;
    p.samples_per_tic = 0.25; // faster than the samples: still one tic each
    // The events at -1 and 3 lie outside the block of three samples and reach no hook.
    p.step_through (make_buffer ({ cc (-1, 1, 1, 9), cc (0, 1, 1, 1), cc (0, 1, 1, 2), cc (2, 1, 1, 3), cc (3, 1, 1, 4) }), 3);
    EXPECT_EQ (p.seen, (std::vector<std::string> { "cc1@0", "cc2@0", "tic@0", "tic@1", "cc3@2", "tic@2" }));
    EXPECT_EQ (p.tic, 3.0);

    TicProbe slow;
    // The clock counts a sample before comparing, so a tic due at count c falls at position c - 1.
    // With 125 samples per tic the same rule gives positions 0, 124 and 249.
    slow.samples_per_tic = 2.5;
    slow.step_through ({}, 6);
    EXPECT_EQ (slow.seen, (std::vector<std::string> { "tic@0", "tic@2", "tic@4" })); // counts 1, 3 (≥ 2.5), 5
}

TEST (TicDivider, TheClockRunsOnPastTwoToTheThirtyOneSamples)
{
    TicProbe p;
    p.samples_per_tic = 100.0;
    // The counter passes 2^31 within the first block, which 32 bits could not hold. Of the 320
    // samples, tics are due after 50, 150 and 250.
    p.sample_counter = 0x7fffffff - 10;
    p.next_tic_at = (double) p.sample_counter + 50.0;
    for (int block = 0; block < 10; ++block)
        p.step_through ({}, 32);
    EXPECT_EQ (p.sample_counter, 0x7fffffffLL - 10 + 320);
    EXPECT_EQ (p.seen.size(), 3u);
}

TEST (Arpeggiator, WithoutARateOrATempoItPlaysSixteenthsAt120BpmAt48kHz)
{
    ClassicArp arp;
    EXPECT_EQ (arp.samples_per_tic, 125.0);
    arp.enabled = true;
    int64_t now = 0;
    std::vector<Ev> note_ons;
    for (; now < 20000; now += 32)
    {
        auto buffer = make_buffer (now == 32 ? std::vector<Ev> { on (0, 1, 60) } : std::vector<Ev> {});
        arp.process (buffer, 32);
        for (const auto& e : events_of (buffer, now))
            if (e.is_note_on())
                note_ons.push_back (e);
    }
    ASSERT_EQ (note_ons.size(), 4u); // a step every 6000 samples, not every 48
    // The first gap is 5999 samples and the later ones are 6000, hence the tolerance of 1.
    for (size_t i = 1; i < note_ons.size(); ++i)
        EXPECT_NEAR ((double) (note_ons[i].pos - note_ons[i - 1].pos), 6000.0, 1.0);

    // A sample rate alone rescales the default tempo; one that is not positive is ignored.
    arp.set_sample_rate (96000.0);
    EXPECT_EQ (arp.samples_per_tic, 250.0);
    arp.set_sample_rate (0.0);
    EXPECT_EQ (arp.sample_rate, 96000.0);
}

TEST (TicDivider, ATempoGivingNoUsableTicLengthKeepsThePreviousOne)
{
    TicProbe p;
    p.tic_fraction = 1.0 / 768.0;
    p.set_sample_rate (44100.0);
    p.set_tempo (16.0, 120.0);
    // At 120 BPM a whole note lasts 2 s, or 88200 samples, and 88200 / 768 = 114.84375.
    EXPECT_EQ (p.samples_per_tic, 114.84375);
    // By the same sum 0 BPM would give an endless tic, a negative tempo a negative one and an
    // infinite tempo one of length 0.
    for (const double bpm : { 0.0, -120.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        p.set_tempo (16.0, bpm);
        EXPECT_EQ (p.samples_per_tic, 114.84375) << bpm;
    }
}

} // namespace
} // namespace tlvn
