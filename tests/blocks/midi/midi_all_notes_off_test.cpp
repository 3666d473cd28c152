// All-Notes-Off (controller 123) and All-Sound-Off (controller 120) through the MIDI chain, as
// hosts send them on stop, often without a note-off for the keys still down: every block that
// follows keys lets go of the ones the controller names and ends what they sound, so the same
// keys pressed again sound.

#include "blocks/midi/midi_chain_fixture.h"

#include <gtest/gtest.h>

#include <set>

namespace tlvn::test_midi_all_notes_off
{

using namespace tlvn::test;

using Key = std::pair<int, int>; // channel, note

/** Keys held on some channels, the controllers a host sends, and the channels whose keys they
    end. */
struct Layout
{
    const char* name;
    std::vector<Key> keys;
    std::vector<std::pair<int, int>> controllers; // channel, controller number
    std::set<int> ended_channels;
};

std::vector<Key> zone_keys()
{
    std::vector<Key> keys; // one note per member channel, as an MPE controller plays them
    for (int channel = 2; channel <= 7; ++channel)
        keys.push_back ({ channel, 58 + channel });
    return keys;
}

std::vector<std::pair<int, int>> host_stop()
{
    std::vector<std::pair<int, int>> controllers;
    for (int channel = 1; channel <= 16; ++channel)
    {
        controllers.push_back ({ channel, 120 });
        controllers.push_back ({ channel, 123 });
    }
    return controllers;
}

const std::set<int> every_channel { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };

const std::vector<Layout>& layouts()
{
    static const std::vector<Layout> table {
        { "MPE zone: All-Notes-Off on the master channel", zone_keys(), { { 1, 123 } }, every_channel },
        { "MPE zone: All-Sound-Off on the master channel", zone_keys(), { { 1, 120 } }, every_channel },
        { "MPE zone: a host's stop, both controllers on every channel", zone_keys(), host_stop(), every_channel },
        { "MPE zone: All-Notes-Off on a member channel ends only its notes", zone_keys(), { { 4, 123 } }, { 4 } },
        { "plain: keys and All-Notes-Off on channel 1", { { 1, 60 }, { 1, 64 }, { 1, 67 } }, { { 1, 123 } }, every_channel },
        { "plain: All-Sound-Off on channel 5 leaves channel 6", { { 5, 60 }, { 5, 64 }, { 6, 67 } }, { { 5, 120 } }, { 5 } },
        { "other controllers end nothing", zone_keys(), { { 1, 121 }, { 1, 64 }, { 2, 122 } }, {} },
    };
    return table;
}

std::vector<Ev> presses (const std::vector<Key>& keys, int64_t at, bool down)
{
    std::vector<Ev> events;
    for (const auto& [channel, note] : keys)
        events.push_back (down ? on (at, channel, note) : off (at, channel, note));
    return events;
}

std::vector<Key> ended_keys (const Layout& layout)
{
    std::vector<Key> ended;
    for (const auto& key : layout.keys)
        if (layout.ended_channels.count (key.first) != 0)
            ended.push_back (key);
    return ended;
}

std::vector<Ev> controllers_at (const Layout& layout, int64_t at)
{
    std::vector<Ev> events;
    for (const auto& [channel, number] : layout.controllers)
        events.push_back (cc (at, channel, number, 0));
    return events;
}

std::set<Key> keys_of (const std::vector<Ev>& events, bool note_ons)
{
    std::set<Key> keys;
    for (const auto& e : events)
        if (note_ons ? e.is_note_on() : e.is_note_off())
            keys.insert ({ e.channel(), e.note() });
    return keys;
}

struct ChainFixture : MidiChainFixture
{
    MidiRunner run { { &chord(), &arp(), &scale(), &trans() } }; // the catalogue's order
};

/** What the chain plays for one key in each setting. */
struct Setting
{
    const char* name;
    bool chain_on;
    std::vector<int> produced; // intervals from the key
    void (*set_up) (const ChainFixture&);
};

TEST (MidiChainAllNotesOff, EndsTheKeysOfItsChannelOrZoneSoTheyCanSoundAgain)
{
    const Setting settings[] {
        { "chain off: every block passes the keys", false, { 0 }, [] (const ChainFixture&) {} },
        { "chord adds a fifth", true, { 0, 7 }, [] (const ChainFixture& f) { f.set ("midi_MidiChords_1_T2", 7.0f); } },
        { "transposed an octave up", true, { 12 }, [] (const ChainFixture& f) { f.set ("midi_MidiTransposer_1_Oct", 1.0f); } },
    };

    for (const auto& setting : settings)
    {
        for (const auto& layout : layouts())
        {
            const auto what = std::string (setting.name) + " / " + layout.name;
            ChainFixture f;
            f.set_01 ("midi_MidiArp_1_IsOn", 0.0f); // its cleaner still follows the keys
            setting.set_up (f);
            f.run.chain_on = setting.chain_on;
            auto& run = f.run;

            const auto produced = [&setting] (const std::vector<Key>& keys) {
                std::set<Key> notes;
                for (const auto& [channel, note] : keys)
                    for (const int interval : setting.produced)
                        notes.insert ({ channel, note + interval });
                return notes;
            };
            const auto ended = ended_keys (layout);

            run.run (presses (layout.keys, 10, true), 96);
            ASSERT_EQ (keys_of (run.out, true), produced (layout.keys)) << what;

            // The controller's chunk: a note-off at its position for every note of the keys it
            // ends, and the controllers themselves pass.
            const auto stop = run.run (controllers_at (layout, 100), 128);
            EXPECT_EQ (keys_of (stop, false), produced (ended)) << what;
            size_t passed = 0;
            for (const auto& e : stop)
            {
                EXPECT_EQ (e.pos, 100) << what;
                passed += e.is_note_off() ? 0 : 1;
            }
            EXPECT_EQ (passed, layout.controllers.size()) << what;

            // A host's late note-offs for the ended keys find nothing left to end; the same keys
            // pressed again sound.
            EXPECT_TRUE (run.run (presses (ended, 150, false), 192).empty()) << what;
            const auto again = run.run (presses (ended, 200, true), 224);
            EXPECT_EQ (keys_of (again, true), produced (ended)) << what;

            // Every key up: each note started once and ended once, and no block keeps a key.
            run.run (presses (layout.keys, 300, false), 352);
            EXPECT_EQ (run.unbalanced(), std::vector<std::string> {}) << what;
            for (auto* block : { static_cast<MidiNoteBlock*> (&f.chord()), static_cast<MidiNoteBlock*> (&f.scale()),
                                 static_cast<MidiNoteBlock*> (&f.trans()) })
            {
                EXPECT_EQ (block->get_transformer().count, 0) << what;
                EXPECT_EQ (block->get_transformer().keys.total, 0) << what;
            }
            EXPECT_EQ (f.arp()._player.cleaner.keys.total, 0) << what;
        }
    }
}

TEST (MidiChainAllNotesOff, StopsTheArpeggioOfItsChannelOrZoneAndEndsItsSoundingNotes)
{
    constexpr int64_t step = 552; // Rate 48 at 400 BPM: a step of 551.25 samples
    for (const auto& layout : layouts())
    {
        ChainFixture f;
        f.set ("midi_MidiArp_1_Bpm", 400.0f);
        f.set ("midi_MidiArp_1_Rate", 48.0f);
        f.set ("midi_MidiArp_1_Oct", 0.0f);
        f.set ("midi_MidiArp_1_Gate", 4.0f); // notes of several steps overlap
        auto& run = f.run;
        run.run ({}, 32); // the activation chunk

        const auto ended = ended_keys (layout);
        const auto on_ended_channel = [&layout] (const Ev& e) { return layout.ended_channels.count (e.channel()) != 0; };

        run.run (presses (layout.keys, 40, true), 11 * step); // every ended channel has a note sounding
        std::set<Key> sounding_ended;
        for (const auto& [channel, note] : run.hanging())
            if (layout.ended_channels.count (channel) != 0)
                sounding_ended.insert ({ channel, note });
        EXPECT_EQ (sounding_ended.empty(), ended.empty()) << layout.name;

        // Its sounding notes end at the controller; its keys are no longer played, the others
        // are.
        const int64_t at = run.now + 10;
        const auto after = run.run (controllers_at (layout, at), at + 6 * step);
        std::set<Key> ended_at_controller;
        for (const auto& e : after)
        {
            if (e.is_note_off() && e.pos == at)
                ended_at_controller.insert ({ e.channel(), e.note() });
            if (e.is_note_on())
                EXPECT_FALSE (on_ended_channel (e)) << layout.name << ": a note-on at " << e.pos;
        }
        EXPECT_EQ (ended_at_controller, sounding_ended) << layout.name;
        if (ended.size() < layout.keys.size())
            EXPECT_FALSE (MidiRunner::note_ons (after).empty()) << layout.name << ": the other keys play on";

        // Pressed again, the ended keys are played again; once every key is up, every note the
        // arpeggiator started has ended exactly once.
        const auto again = run.run (presses (ended, run.now + 5, true), run.now + 6 * step);
        for (const auto& key : ended)
            EXPECT_EQ (keys_of (again, true).count (key), 1u) << layout.name;
        run.run (presses (layout.keys, run.now + 5, false), run.now + 8 * step);
        EXPECT_EQ (run.unbalanced(), std::vector<std::string> {}) << layout.name;
        EXPECT_EQ (f.arp()._player.keys.size(), 0) << layout.name;
    }
}

} // namespace tlvn::test_midi_all_notes_off
