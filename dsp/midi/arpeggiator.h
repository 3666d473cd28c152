#pragma once

#include "dsp/midi/midi_output.h"
#include "dsp/midi/note_cleaner.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tlvn
{

/** A held key: channel 1..16, note 0..127, velocity 0..1. Keys are equal when channel and note
    are; they order by note, then channel, so the same note on two MPE channels is two keys. */
struct ArpKey
{
    int channel = 1;
    int note = 0;
    float velocity = 0.0f;

    bool operator== (const ArpKey& other) const noexcept { return channel == other.channel && note == other.note; }
    bool operator< (const ArpKey& other) const noexcept
    {
        return note != other.note ? note < other.note : channel < other.channel;
    }
};

/** The held keys in key order and, with `keep_order`, also in the order they were last pressed.
    At most 200 keys: storage for them is reserved, so holding keys never allocates. */
class SortedKeys
{
public:
    static constexpr int max_keys = 200;

    SortedKeys();

    /** Adds a key, or gives an equal key the new velocity; with keep_order it moves to the end
        of the play order. False, changing nothing, for a new key when 200 are held. */
    bool add (const ArpKey& key);

    /** Removes the equal key from both lists, if held. */
    void remove (const ArpKey& key);

    /** Removes every key of channels first..last from both lists. */
    void remove_channels (int first, int last) noexcept;

    void clear() noexcept;

    int size() const noexcept { return (int) keys.size(); }

    std::vector<ArpKey> keys; // ordered, no two equal
    bool keep_order = false;
    std::vector<ArpKey> play_order;
};

/** Events waiting for their time: each carries the sample time it was scheduled at, and falls due
    that time plus a delay given when the block is processed, so a changed delay moves events
    already waiting. At most 1,504 events wait: storage for them is reserved. */
class FlexibleEventDelay
{
public:
    struct Event
    {
        int64_t time = 0;
        juce::MidiMessage message;
    };

    static constexpr int max_events = 1504;

    FlexibleEventDelay();

    bool has_room() const noexcept { return events.size() < (size_t) max_events; }

    /** Queues the event; false, queuing nothing, when the queue is full. */
    bool add (int64_t time, const juce::MidiMessage& message);

    /** Emits into `out` (a MIDI buffer, or a processor's output as releases) every event due in
        this block of n samples (earliest first, queue order on equal times) at position
        due − now (0 if already late), then advances `now` by n. */
    template <typename Out>
    void process (Out& out, int n, int delay)
    {
        for (;;)
        {
            const auto earliest = find_earliest();
            if (earliest == events.end())
                break;
            const int64_t due = earliest->time + delay;
            if (due >= now + n)
                break;
            emit (out, earliest->message, (int) std::max<int64_t> (due - now, 0));
            events.erase (earliest);
        }
        now += n;
    }

    /** Emits every waiting event `matches` accepts now rather than when it falls due: at its
        due position in this block (due − now with the given delay, 0 if already late) or at
        `position`, whichever comes first, and forgets it. For a note that must end by
        `position`. */
    template <typename Out, typename Matches>
    void take_out (Out& out, int delay, int position, Matches&& matches)
    {
        for (auto it = events.begin(); it != events.end();)
        {
            if (! matches (it->message))
            {
                ++it;
                continue;
            }
            const int64_t due = it->time + delay - now;
            emit (out, it->message, (int) std::clamp<int64_t> (due, 0, std::max (0, position)));
            it = events.erase (it);
        }
    }

    /** Appends every waiting event at position 0 in queue order, and forgets them. */
    template <typename Out>
    void flush (Out& out)
    {
        for (const auto& e : events)
            emit (out, e.message, 0);
        events.clear();
    }

    /** Forgets every waiting event without sending it. */
    void clear() noexcept { events.clear(); }

    int64_t now = 0;
    std::vector<Event> events;

private:
    std::vector<Event>::iterator find_earliest() noexcept;
    static void emit (juce::MidiBuffer& out, const juce::MidiMessage& m, int position) { out.addEvent (m, position); }
    static void emit (MidiOutput& out, const juce::MidiMessage& m, int position) { out.add_release (m, position); }
};

/** Cuts the running sample stream into tics of equal length and hands MIDI events and tics to
    its hooks in sample order: events before a tic at the same sample, at most one tic per sample,
    and a tic on the very first sample. The tic grid carries across blocks and tempo changes. */
class TicDivider
{
public:
    virtual ~TicDivider() = default;

    /** The rate and, for a tempo already set, the tic length at it; a rate that is not
        positive changes nothing. */
    void set_sample_rate (double sr) noexcept;

    /** cycle_rate = rate × bpm × 0.0625 and the tic length from it. A tempo that gives no finite,
        positive tic length (a host reporting 0 BPM, say) keeps the previous one, so the grid
        never stalls for good. */
    void set_tempo (double rate, double bpm) noexcept;

    /** The sample loop over a block of n samples; events outside 0..n−1 are never delivered. */
    void step_through (const juce::MidiBuffer& in, int n);

    double cycle_rate = -1.0;
    double sample_rate = 48000.0; // until the owner sets one
    double samples_per_tic = -1.0;
    double tic_fraction = 0.25;
    double tic = 0.0;
    int64_t sample_counter = 0; // 64-bit: never wraps however long the instrument runs
    double next_tic_at = 0.0;

    virtual void _handle_next_tic (int position, double tic_number) = 0;
    virtual void _handle_next_msg (const juce::MidiMessage& message, int position) = 0;
};

/** The arpeggiator's engine: keeps the held keys, groups 48 tics into a step, lets its subclass
    play a note per step, holds the note-offs until the gate has passed and keeps the output
    balanced through a note cleaner. Every note it starts ends exactly once: a step that plays a
    note still sounding ends it first, at the same position, and switching on or off never
    leaves a note hanging. An All-Notes-Off or All-Sound-Off lets go of the keys of its channel
    (of the whole zone on the master channel) and ends their sounding notes.

    It never allocates: beyond 200 held keys a key is not taken, and a step whose note-off finds
    the queue (1,504) or the output's cap full plays nothing. */
class ArpPlayer : public TicDivider
{
public:
    static constexpr int capped_bytes = 12296;

    // The tempo a player has until its owner sets one: sixteenth notes at 120 BPM (at 48 kHz
    // until it has a sample rate), not a tic on every sample.
    static constexpr double default_rate = 16.0;
    static constexpr double default_bpm = 120.0;

    ArpPlayer();

    ArpPlayer (const ArpPlayer&) = delete;
    ArpPlayer& operator= (const ArpPlayer&) = delete;

    /** One block of n samples in place; the owner has written `enabled` and the settings. */
    void process (juce::MidiBuffer& buffer, int n);

    /** The next tic starts a beat at step 0. */
    void restart() noexcept;

    /** Forgets keys, waiting note-offs and the cleaner's counts without sending anything, and
        restarts. */
    void panic() noexcept;

    /** Calls handle_bar_sync_event when the host's last bar start moved, and remembers it. */
    void follow_bar_start (double host_last_bar_start);

    SortedKeys keys;
    // Releases in one chunk: the whole queue, the cleaner's note-offs, and the note-offs of the
    // keys a switching-off chunk lets through under the cap.
    MidiOutput output { (size_t) capped_bytes,
                        MidiOutput::note_bytes (FlexibleEventDelay::max_events + NoteCleaner::max_sounding)
                            + (size_t) capped_bytes };
    bool active = false;
    bool enabled = false;
    FlexibleEventDelay delay;
    NoteCleaner cleaner;
    bool legato = true;
    int tics_per_cycle = 768;
    int beats_per_cycle = 16;
    double tics_per_beat = 48.0;
    int beat_position = -1;
    int beat_index = 0;
    double next_beat_tic = -1.0;
    int steps = 16;
    int step = 0;
    double last_bar_start = 0.0;
    /** The gate in samples for the block in hand: when the waiting note-offs fall due. */
    int gate_length = 0;

    void _handle_next_tic (int position, double tic_number) override;
    void _handle_next_msg (const juce::MidiMessage& message, int position) override;

    virtual void handle_beat (int beat, int step_number) = 0;
    virtual void handle_note_on (const juce::MidiMessage&) {}
    virtual void handle_note_off (const juce::MidiMessage&) {}
    virtual void handle_retrigger() {}
    virtual void handle_bar_sync_event() {}

    /** The note length in steps. */
    virtual float get_gate() const { return 1.0f; }

protected:
    /** Plays a note at the current step's position and queues its note-off: both or neither. */
    void play_note (int channel, int note, uint8_t velocity);

private:
    void switch_on (juce::MidiBuffer& buffer, int n);
    void switch_off (juce::MidiBuffer& buffer);
};

/** The classic arpeggiator: one held key per step in one of eight orders, climbing through up to
    `octaves` extra octaves. */
class ClassicArp : public ArpPlayer
{
public:
    /** The owner's retrigger choice. */
    enum RetriggerMode
    {
        free_running = 0,
        on_note_on = 1,
        on_first_note = 2, // legato
        on_transport_start = 3,
    };

    static constexpr const char* mode_names[8] { "UP", "UP OCTS", "DOWN", "DN OCTS", "UP-DN 1", "UP-DN 2", "RANDOM", "AS PLAYED" };

    ClassicArp();

    /** The pattern length for the restart setting: rounded, at most 32, and 8 for the settings
        below 4 (the lowest, shown as OFF). */
    static int steps_for_setting (float setting) noexcept;

    /** retrigger for NOTE-ON and LEGATO, legato only for LEGATO. */
    void set_retrigger_mode (int mode) noexcept;

    /** The order for a pattern position 0..1: round(pattern × 7) within 0..7. */
    static int mode_for_pattern (float pattern_01) noexcept;

    float gate = 0.95f;
    int octaves = 3;
    bool retrigger = false;
    bool bar_sync = false;
    float pattern = 0.0f;
    int mode = 0;
    /** The RANDOM order's draws: this player's own, randomly seeded, so no instance shares a
        generator with another audio thread. */
    juce::Random random;

    void handle_beat (int beat, int step_number) override;
    void handle_retrigger() override;
    void handle_bar_sync_event() override;
    float get_gate() const override { return gate; }
};

} // namespace tlvn
