/*
 * Feeds short MIDI event lists to a note cleaner and to a tracker of MPE pressure and timbre, and
 * compares the results with exact lists or values. The cleaner counts presses per channel and key,
 * and keys.total is back at 0 once nothing is held. Calls on one cleaner share those counts, so a
 * later process_events or release acts on what earlier calls left held. The pressure cases each
 * start from a fresh tracker instead.
 */
#include "dsp/midi/midi_test_events.h"
#include "dsp/midi/note_cleaner.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace note_cleaner_test
{

using namespace test;

TEST (NoteCleaner, PassesOnlyTheNoteOffThatEndsTheLastHolder)
{
    NoteCleaner c;
    // The first note-off takes the count for key 60 from 2 to 1 and is swallowed; the second takes
    // it to 0 and goes through at its own position, 3.
    EXPECT_EQ (process_events (c, { on (0, 1, 60), on (1, 1, 60), off (2, 1, 60), off (3, 1, 60) }),
               (std::vector<Ev> { on (0, 1, 60), on (1, 1, 60), off (3, 1, 60) }));
    EXPECT_EQ (c.keys.total, 0);

    // A lone note-off vanishes; controllers, bend, system and velocity-0 forms are handled.
    const auto bend = test::bend (4, 2, 0, 64);
    // 0x92 is a note-on for channel 3, and velocity 0 makes it a release: it ends the note started
    // at 5 and keeps its own bytes. Sent again below, it finds no holder and vanishes.
    EXPECT_EQ (process_events (c, { off (0, 1, 61), cc (1, 1, 1, 5), raw (2, { 0xfe }), bend, on (5, 3, 10), raw (6, { 0x92, 10, 0 }) }),
               (std::vector<Ev> { cc (1, 1, 1, 5), raw (2, { 0xfe }), bend, on (5, 3, 10), raw (6, { 0x92, 10, 0 }) }));
    EXPECT_TRUE (process_events (c, { raw (6, { 0x92, 10, 0 }) }).empty());
}

TEST (NoteCleaner, CountsNeverWrapAndOverflowingNoteOnsAreDroppedWhole)
{
    // 300 presses of one key: 255 pass and count; the rest are dropped. The 255th release ends
    // the note, so it never hangs (a wrapped count would have ended it after 44).
    NoteCleaner c;
    std::vector<Ev> presses (300, on (0, 1, 60));
    EXPECT_EQ (process_events (c, presses).size(), 255u);
    std::vector<Ev> releases (300, off (1, 1, 60));
    EXPECT_EQ (process_events (c, releases), (std::vector<Ev> { off (1, 1, 60) }));
    EXPECT_EQ (c.keys.total, 0);

    // Past the cap of 12,296 bytes a chunk's note-ons are dropped; every note that passed still
    // gets its note-off through, all of them in one chunk.
    std::vector<Ev> many;
    // i = 16 × key + channel - 1, so no channel and key pair repeats. The limit of 255 presses per
    // key plays no part, and only the byte cap can drop notes.
    for (int i = 0; i < 2000; ++i)
        many.push_back (on (i % 32, i % 16 + 1, i / 16, 90));
    const auto passed = process_events (c, many);
    EXPECT_EQ (passed.size(), (size_t) (NoteCleaner::capped_bytes / MidiOutput::event_bytes (3)));
    std::vector<Ev> all_off;
    for (int i = 0; i < 2000; ++i)
        all_off.push_back (off (i % 32, i % 16 + 1, i / 16));
    EXPECT_EQ (process_events (c, all_off).size(), passed.size());
    EXPECT_EQ (c.keys.total, 0);
}

TEST (NoteCleaner, ReleaseEndsEverythingAtPositionZeroChannelByChannelOnce)
{
    NoteCleaner c;
    process_events (c, { on (0, 2, 60), on (5, 1, 64), on (6, 16, 0), on (7, 1, 3), on (8, 1, 3) });
    juce::MidiBuffer out;
    out.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 9);
    c.release (out, 12345);
    // Key 3 was pressed twice but gets one note-off. The order is by channel, then by key, not by
    // time of pressing.
    EXPECT_EQ (test::events_of (out),
               (std::vector<Ev> { off (0, 1, 3, 127), off (0, 1, 64, 127), off (0, 2, 60, 127), off (0, 16, 0, 127),
                                  cc (9, 1, 7, 100) }));
    EXPECT_EQ (c.keys.total, 0);

    juce::MidiBuffer again;
    c.release (again);
    EXPECT_TRUE (again.isEmpty());
}

TEST (NoteCleaner, MalformedNoteMessagesAreDropped)
{
    NoteCleaner c;
    EXPECT_TRUE (process_events (c, { raw (0, { 0x90, 60 }), raw (1, { 0x9f, 0xc8, 64 }), raw (2, { 0x80, 0xff, 0 }) }).empty());
    EXPECT_EQ (c.keys.total, 0);
}

TEST (RememberMPE, PressureAddsTheMasterChannelAndWidensToFourteenBits)
{
    struct Case
    {
        const char* what;
        std::vector<Ev> events;
        int channel;
        int pressure;
    };
    // A channel's own pressure and that of channel 1 are added, limited to 127, then widened. Up
    // to 64 that means × 128, so 10 gives 1280. Above it the expected values lie on a line from
    // 8192 to 16383: 100 gives 8192 + 36 × 8191 / 63, cut to 12872.
    const Case cases[] {
        { "channel pressure 100 on 3", { raw (0, { 0xd2, 100 }) }, 3, 12872 },
        { "40 on the master and 40 on 3", { raw (0, { 0xd0, 40 }), raw (1, { 0xd2, 40 }) }, 3, 10272 },
        { "the master counts twice for itself", { raw (0, { 0xd0, 40 }) }, 1, 10272 },
        { "64", { raw (0, { 0xd4, 64 }) }, 5, 8192 },
        { "127", { raw (0, { 0xd4, 127 }) }, 5, 16383 },
        { "the sum is limited to 127", { raw (0, { 0xd0, 100 }), raw (0, { 0xd4, 100 }) }, 5, 16383 },
        { "polyphonic aftertouch, third byte", { raw (0, { 0xa6, 60, 100 }) }, 7, 12872 },
        { "controller 70", { cc (0, 8, 70, 100) }, 8, 12872 },
        { "later events win", { raw (0, { 0xd2, 100 }), raw (5, { 0xd2, 0 }) }, 3, 0 },
        { "a channel without an entry counts 0", { raw (0, { 0xd0, 10 }) }, 40, 1280 },
        { "nor does a negative one", { raw (0, { 0xd0, 10 }) }, -1, 1280 },
        { "truncated messages change nothing", { raw (0, { 0xd2 }), raw (1, { 0xa2, 60 }), raw (2, { 0xd2, 0x90 }) }, 3, 0 },
    };
    for (const auto& c : cases)
    {
        RememberMPE mpe;
        mpe.process (test::make_buffer (c.events));
        EXPECT_EQ (mpe.get_pressure (c.channel), c.pressure) << c.what;
    }
}

TEST (RememberMPE, TimbreIsControllerSeventyFourPerChannel)
{
    RememberMPE mpe;
    // Only the first event may count: the second is another controller, and the third is a system
    // message that merely carries 74 as a data byte.
    mpe.process (test::make_buffer ({ cc (0, 5, 74, 20), cc (1, 6, 75, 1), raw (2, { 0xf2, 74, 3 }) }));
    for (int ch = 0; ch < RememberMPE::num_entries; ++ch)
        EXPECT_EQ (mpe.timbre[(size_t) ch], ch == 5 ? 20 : 64) << ch;
    EXPECT_EQ (RememberMPE::widen (mpe.timbre[5]), 2560);
    EXPECT_EQ (mpe.get_pressure (5), 0);
}

} // namespace
} // namespace tlvn
