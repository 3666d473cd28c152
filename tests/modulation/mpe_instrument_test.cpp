#include "modulation/mpe_instrument.h"

#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace tlvn::test_mpe_instrument
{
namespace mpe_instrument_test
{

/** Writes every callback with the whole note it carries, so two instruments that differ in
    any value they report differ in their logs. */
struct Recorder : juce::MPEInstrument::Listener
{
    void add (const char* what, const juce::MPENote& n)
    {
        // The framework accepts a note on the master channel of a zone that is not active and
        // leaves its total bend unset (whatever the memory held) until a bend reaches it inside
        // an active zone; ours sets 0. Such totals are not compared, not even once a later
        // layout puts the note in an active zone: only a bend sets the total then.
        const bool computed = total_is_set != nullptr && total_is_set (n);
        if (std::string (what) == "added" || std::string (what) == "bend")
        {
            if (computed)
                unset_totals.erase (n.noteID);
            else if (std::string (what) == "added")
                unset_totals.insert (n.noteID);
        }
        const bool total_known = unset_totals.count (n.noteID) == 0;
        if (std::string (what) == "released")
            unset_totals.erase (n.noteID);
        log.push_back (line (what, n, total_known));
    }

    /** The whole note as one line; the total bend only where it is known. */
    static std::string line (const char* what, const juce::MPENote& n, bool total_known)
    {
        return std::string (what) + " ch" + std::to_string (n.midiChannel) + " key" + std::to_string (n.initialNote)
               + " id" + std::to_string (n.noteID) + " vel" + std::to_string (n.noteOnVelocity.as14BitInt())
               + " pb" + std::to_string (n.pitchbend.as14BitInt()) + " pr" + std::to_string (n.pressure.as14BitInt())
               + " ti" + std::to_string (n.timbre.as14BitInt()) + " ti0" + std::to_string (n.initialTimbre.as14BitInt())
               + " ks" + std::to_string ((int) n.keyState) + " off" + std::to_string (n.noteOffVelocity.as14BitInt())
               + " total" + (total_known ? std::to_string (n.totalPitchbendInSemitones) : std::string ("?"));
    }
    void noteAdded (juce::MPENote n) override { add ("added", n); }
    void notePressureChanged (juce::MPENote n) override { add ("pressure", n); }
    void notePitchbendChanged (juce::MPENote n) override { add ("bend", n); }
    void noteTimbreChanged (juce::MPENote n) override { add ("timbre", n); }
    void noteKeyStateChanged (juce::MPENote n) override { add ("keys", n); }
    void noteReleased (juce::MPENote n) override { add ("released", n); }
    void zoneLayoutChanged() override { log.push_back ("layout"); }

    std::function<bool (const juce::MPENote&)> total_is_set;
    std::set<int> unset_totals;
    std::vector<std::string> log;
};

/** Whether the framework instrument computes a note's total bend: in legacy mode, or when an
    active zone holds its channel. */
bool total_is_set (bool legacy, const juce::MPEZoneLayout& layout, const juce::MPENote& note)
{
    if (legacy)
        return true;
    const auto holds = [&note] (const juce::MPEZone& zone) { return zone.isActive() && zone.isUsing (note.midiChannel); };
    return holds (layout.getLowerZone()) || holds (layout.getUpperZone());
}

/** The framework's instrument and ours, set up alike, fed alike and compared after every
    message: the callbacks they made and the notes they hold, in order. */
struct Pair
{
    Pair()
    {
        // Each judged by its own instrument's layout at the time of the callback.
        their_log.total_is_set = [this] (const juce::MPENote& n) {
            return total_is_set (theirs.isLegacyModeEnabled(), theirs.getZoneLayout(), n);
        };
        our_log.total_is_set = [this] (const juce::MPENote& n) {
            return total_is_set (ours.is_legacy_mode_enabled(), ours.get_zone_layout(), n);
        };
        theirs.addListener (&their_log);
        ours.add_listener (&our_log);
    }

    void set_up (const std::function<void (juce::MPEInstrument&)>& their_setup, const std::function<void (MpeInstrument&)>& our_setup)
    {
        their_setup (theirs);
        our_setup (ours);
    }

    /** False, with the first difference in `failure`, once the two part ways. */
    bool feed (const juce::MidiMessage& m)
    {
        theirs.processNextMidiEvent (m);
        ours.process_next_midi_event (m);
        ++messages;
        // The message is described only for a failure: most of the time would go to that.
        return same_after ([&m] { return m.getDescription().toStdString(); });
    }

    bool same (const std::string& after)
    {
        return same_after ([&after] { return after; });
    }

    /** `after` describes the last step, for the failure. */
    template <typename Describe>
    bool same_after (const Describe& after)
    {
        // The logs only grow, and what was compared before was the same: the new lines decide.
        const size_t n = std::min (their_log.log.size(), our_log.log.size());
        size_t i = compared;
        while (i < n && their_log.log[i] == our_log.log[i])
            ++i;
        if (i < n || their_log.log.size() != our_log.log.size())
        {
            failure = "after message " + std::to_string (messages) + " (" + after() + "), callback " + std::to_string (i)
                      + ": framework '" + (i < their_log.log.size() ? their_log.log[i] : "<none>") + "', ours '"
                      + (i < our_log.log.size() ? our_log.log[i] : "<none>") + "'";
            return false;
        }
        compared = n;
        if (theirs.getNumPlayingNotes() != ours.get_num_playing_notes())
        {
            failure = "after message " + std::to_string (messages) + " (" + after() + "): framework holds "
                      + std::to_string (theirs.getNumPlayingNotes()) + " notes, ours " + std::to_string (ours.get_num_playing_notes());
            return false;
        }
        for (int i = 0; i < ours.get_num_playing_notes(); ++i)
        {
            // A held note as a callback would carry it, its total bend where the framework has set it.
            const auto known = [this] (const juce::MPENote& n) { return their_log.unset_totals.count (n.noteID) == 0; };
            const auto their_note = theirs.getNote (i);
            const auto our_note = ours.get_note (i);
            const auto a = Recorder::line ("", their_note, known (their_note));
            const auto b = Recorder::line ("", our_note, known (our_note));
            if (a != b)
            {
                failure = "after message " + std::to_string (messages) + " (" + after() + "), note " + std::to_string (i)
                          + ": framework '" + a + "', ours '" + b + "'";
                return false;
            }
        }
        for (int channel = 1; channel <= 16; ++channel)
            if (theirs.getMostRecentNote (channel).isValid() != ours.get_most_recent_note (channel).isValid())
            {
                failure = "after message " + std::to_string (messages) + ": newest note of channel " + std::to_string (channel);
                return false;
            }
        return true;
    }

    juce::MPEInstrument theirs;
    MpeInstrument ours;
    Recorder their_log, our_log;
    int messages = 0;
    size_t compared = 0; // log lines known to be the same
    std::string failure;
};

using Configure = std::function<void (juce::MPEInstrument&, MpeInstrument&)>;

struct Layout
{
    const char* name;
    Configure setup;
};

/** The set-ups the product uses and a few it must survive from a controller's configuration. */
const std::vector<Layout>& layouts()
{
    using Mode = juce::MPEInstrument::TrackingMode;
    static const std::vector<Layout> all {
        { "synthesizer: lower zone of 15, bends 48/2, pressure and timbre on all notes",
          [] (juce::MPEInstrument& t, MpeInstrument& o) {
              juce::MPEZoneLayout layout;
              layout.setLowerZone (15, 48, 2);
              t.setZoneLayout (layout);
              o.set_zone_layout (layout);
              t.setPressureTrackingMode (Mode::allNotesOnChannel);
              o.set_pressure_tracking_mode (Mode::allNotesOnChannel);
              t.setTimbreTrackingMode (Mode::allNotesOnChannel);
              o.set_timbre_tracking_mode (Mode::allNotesOnChannel);
          } },
        { "display: legacy first, then lower zone of 15, bends 48/24, bend on all notes",
          [] (juce::MPEInstrument& t, MpeInstrument& o) {
              t.enableLegacyMode (24, { 1, 17 });
              o.enable_legacy_mode (24, { 1, 17 });
              t.setPitchbendTrackingMode (Mode::allNotesOnChannel);
              o.set_pitchbend_tracking_mode (Mode::allNotesOnChannel);
              juce::MPEZoneLayout layout;
              layout.setLowerZone (15, 48, 24);
              t.setZoneLayout (layout);
              o.set_zone_layout (layout);
          } },
        { "legacy over channels 1-16, bend range 24",
          [] (juce::MPEInstrument& t, MpeInstrument& o) {
              t.enableLegacyMode (24, { 1, 17 });
              o.enable_legacy_mode (24, { 1, 17 });
          } },
        { "legacy over channels 3-9, lowest and highest note tracking",
          [] (juce::MPEInstrument& t, MpeInstrument& o) {
              t.enableLegacyMode (2, { 3, 10 });
              o.enable_legacy_mode (2, { 3, 10 });
              t.setPressureTrackingMode (Mode::lowestNoteOnChannel);
              o.set_pressure_tracking_mode (Mode::lowestNoteOnChannel);
              t.setTimbreTrackingMode (Mode::highestNoteOnChannel);
              o.set_timbre_tracking_mode (Mode::highestNoteOnChannel);
          } },
        { "two zones: lower of 5, upper of 7",
          [] (juce::MPEInstrument& t, MpeInstrument& o) {
              juce::MPEZoneLayout layout;
              layout.setLowerZone (5, 24, 12);
              layout.setUpperZone (7, 96, 2);
              t.setZoneLayout (layout);
              o.set_zone_layout (layout);
              t.setPitchbendTrackingMode (Mode::highestNoteOnChannel);
              o.set_pitchbend_tracking_mode (Mode::highestNoteOnChannel);
          } },
    };
    return all;
}

/** MIDI as players and hosts send it, weighted to what changes notes: keys on few channels and
    few keys (so retriggers, shared channels and pedals meet), bends, pressure, timbre with and
    without fine values, polyphonic aftertouch, both pedals, all-notes-off and
    reset-all-controllers, and now and then an MPE configuration or bend-range message. */
std::vector<juce::MidiMessage> random_midi (int seed, int count)
{
    juce::Random random (seed);
    std::vector<juce::MidiMessage> out;
    const auto channel = [&] { return random.nextInt (10) < 3 ? (random.nextBool() ? 1 : 16) : 1 + random.nextInt (16); };
    const auto key = [&] { return 48 + random.nextInt (12); };
    while ((int) out.size() < count)
    {
        const int c = channel();
        const int pick = random.nextInt (100);
        if (pick < 30)
            out.push_back (juce::MidiMessage::noteOn (c, key(), (juce::uint8) random.nextInt (128)));
        else if (pick < 55)
            out.push_back (juce::MidiMessage::noteOff (c, key(), (juce::uint8) random.nextInt (128)));
        else if (pick < 63)
            out.push_back (juce::MidiMessage::pitchWheel (c, random.nextInt (16384)));
        else if (pick < 68)
            out.push_back (juce::MidiMessage::channelPressureChange (c, random.nextInt (128)));
        else if (pick < 72)
            out.push_back (juce::MidiMessage::controllerEvent (c, 74, random.nextInt (128)));
        else if (pick < 74)
            out.push_back (juce::MidiMessage::controllerEvent (c, 70, random.nextInt (128)));
        else if (pick < 76)
            out.push_back (juce::MidiMessage::controllerEvent (c, random.nextBool() ? 102 : 106, random.nextInt (128)));
        else if (pick < 79)
            out.push_back (juce::MidiMessage::aftertouchChange (c, key(), random.nextInt (128)));
        else if (pick < 86)
            out.push_back (juce::MidiMessage::controllerEvent (c, 64, random.nextBool() ? 127 : 0));
        else if (pick < 90)
            out.push_back (juce::MidiMessage::controllerEvent (c, 66, random.nextBool() ? 127 : 0));
        else if (pick < 92)
            out.push_back (juce::MidiMessage::allNotesOff (c));
        else if (pick < 93)
            out.push_back (juce::MidiMessage::controllerEvent (c, 121, 0));
        else if (pick < 94)
        {
            // An MPE configuration message (zone size) or a bend-range message (RPN 0).
            const bool zone = random.nextBool();
            const int master = random.nextBool() ? 1 : 16;
            out.push_back (juce::MidiMessage::controllerEvent (zone ? master : c, 101, 0));
            out.push_back (juce::MidiMessage::controllerEvent (zone ? master : c, 100, zone ? 6 : 0));
            out.push_back (juce::MidiMessage::controllerEvent (zone ? master : c, 6, zone ? random.nextInt (16) : random.nextInt (97)));
        }
        else
            out.push_back (juce::MidiMessage::controllerEvent (c, 1 + random.nextInt (119), random.nextInt (128)));
    }
    return out;
}

TEST (MpeInstrument, ReportsWhatTheFrameworkInstrumentReportsForEveryLayout)
{
    for (const auto& layout : layouts())
        for (int seed = 1; seed <= 4; ++seed)
        {
            Pair pair;
            layout.setup (pair.theirs, pair.ours);
            ASSERT_TRUE (pair.same ("set-up")) << layout.name << ": " << pair.failure;
            for (const auto& m : random_midi (seed * 7919, 2500))
                ASSERT_TRUE (pair.feed (m)) << layout.name << ", seed " << seed << ": " << pair.failure;
            EXPECT_GT (pair.our_log.log.size(), 500u) << layout.name << ": the stream moves notes";
        }
}

TEST (MpeInstrument, SetUpChangesReleaseTheNotesAsTheFrameworkDoes)
{
    using Mode = juce::MPEInstrument::TrackingMode;
    // Configuration calls between bursts of notes: each releases what is held (or not) and
    // tells the listeners (or not) as the framework's instrument does.
    const std::vector<std::pair<const char*, Configure>> changes {
        { "same layout again", [] (juce::MPEInstrument& t, MpeInstrument& o) {
              const auto l = t.getZoneLayout();
              t.setZoneLayout (l);
              o.set_zone_layout (l);
          } },
        { "upper zone", [] (juce::MPEInstrument& t, MpeInstrument& o) {
              juce::MPEZoneLayout l;
              l.setUpperZone (4, 12, 3);
              t.setZoneLayout (l);
              o.set_zone_layout (l);
          } },
        { "legacy", [] (juce::MPEInstrument& t, MpeInstrument& o) {
              t.enableLegacyMode (12, { 2, 8 });
              o.enable_legacy_mode (12, { 2, 8 });
          } },
        { "legacy again", [] (juce::MPEInstrument& t, MpeInstrument& o) {
              t.enableLegacyMode (3, { 1, 17 });
              o.enable_legacy_mode (3, { 1, 17 });
          } },
        { "legacy channels", [] (juce::MPEInstrument& t, MpeInstrument& o) {
              t.setLegacyModeChannelRange ({ 1, 17 });
              o.set_legacy_mode_channel_range ({ 1, 17 });
          } },
        { "legacy bend range", [] (juce::MPEInstrument& t, MpeInstrument& o) {
              t.setLegacyModePitchbendRange (48);
              o.set_legacy_mode_pitchbend_range (48);
              t.setPitchbendTrackingMode (Mode::lowestNoteOnChannel);
              o.set_pitchbend_tracking_mode (Mode::lowestNoteOnChannel);
          } },
        { "release all", [] (juce::MPEInstrument& t, MpeInstrument& o) {
              t.releaseAllNotes();
              o.release_all_notes();
          } },
        { "lower zone", [] (juce::MPEInstrument& t, MpeInstrument& o) {
              juce::MPEZoneLayout l;
              l.setLowerZone (15, 48, 2);
              t.setZoneLayout (l);
              o.set_zone_layout (l);
          } },
    };

    Pair pair;
    layouts().front().setup (pair.theirs, pair.ours);
    int seed = 3;
    for (const auto& [name, change] : changes)
    {
        for (const auto& m : random_midi (seed++, 200))
            ASSERT_TRUE (pair.feed (m)) << "before " << name << ": " << pair.failure;
        change (pair.theirs, pair.ours);
        ASSERT_TRUE (pair.same (name)) << pair.failure;
        EXPECT_EQ (pair.theirs.isLegacyModeEnabled(), pair.ours.is_legacy_mode_enabled()) << name;
        EXPECT_TRUE (pair.theirs.getZoneLayout() == pair.ours.get_zone_layout()) << name;
    }
}

TEST (MpeInstrument, HoldsEveryKeyOfEveryChannelWithoutAllocating)
{
    MpeInstrument instrument;
    instrument.enable_legacy_mode();
    Recorder listener;
    instrument.add_listener (&listener);

    for (int round = 0; round < 2; ++round)
    {
        for (int channel = 1; channel <= 16; ++channel)
            for (int key = 0; key < 128; ++key)
                instrument.process_next_midi_event (juce::MidiMessage::noteOn (channel, key, (juce::uint8) 100));
        ASSERT_EQ (instrument.get_num_playing_notes(), MpeInstrument::max_notes);

        // A held key played again ends and restarts as the newest note; nothing is lost.
        instrument.note_on (5, 60, juce::MPEValue::from7BitInt (9));
        EXPECT_EQ (instrument.get_num_playing_notes(), MpeInstrument::max_notes);
        EXPECT_EQ (instrument.get_note (MpeInstrument::max_notes - 1).noteOnVelocity.as7BitInt(), 9);
        EXPECT_EQ (instrument.get_note (5, 60).noteOnVelocity.as7BitInt(), 9);

        for (int channel = 1; channel <= 16; ++channel)
            instrument.process_next_midi_event (juce::MidiMessage::allNotesOff (channel));
        EXPECT_EQ (instrument.get_num_playing_notes(), 0);
    }
    // Counted without the recorder, whose strings are the test's own.
    instrument.remove_listener (&listener);
    test::AllocationCounter quiet;
    for (int channel = 1; channel <= 16; ++channel)
        for (int key = 0; key < 128; ++key)
            instrument.process_next_midi_event (juce::MidiMessage::noteOn (channel, key, (juce::uint8) 100));
    instrument.process_next_midi_event (juce::MidiMessage::controllerEvent (3, 64, 127));
    for (int key = 0; key < 128; ++key)
        instrument.process_next_midi_event (juce::MidiMessage::noteOff (3, key));
    instrument.process_next_midi_event (juce::MidiMessage::pitchWheel (3, 100));
    instrument.process_next_midi_event (juce::MidiMessage::controllerEvent (3, 64, 0));
    instrument.release_all_notes();
    EXPECT_EQ (quiet.allocations(), 0);
    EXPECT_EQ (quiet.frees(), 0);
    EXPECT_EQ (instrument.get_num_playing_notes(), 0);
}

} // namespace
} // namespace tlvn::test_mpe_instrument
