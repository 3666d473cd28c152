#pragma once

#include "dsp/midi/key_tracker.h"
#include "dsp/midi/midi_output.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace tlvn
{

/** Keeps a MIDI stream's notes balanced: counts the note-ons per (channel, note), lets a note-off
    through only when it ends the last of them, drops note-offs of notes that do not sound, ends
    the notes of the channels an All-Notes-Off or All-Sound-Off names (see
    MidiBytes::channels_ended_by) with note-offs before passing it, and can end everything still
    sounding. Audio thread only, and it never allocates: what a chunk's
    incoming events add is capped at 12,296 bytes, a note-on beyond that (or beyond 255 holders of
    its key) is dropped whole, and room for every note-off it may pass or send is reserved. */
class NoteCleaner
{
public:
    static constexpr int capped_bytes = 12296;
    /** Every (channel 1..16, note) once: the most note-offs `release` sends. */
    static constexpr int max_sounding = 16 * 128;

    NoteCleaner() = default;

    NoteCleaner (const NoteCleaner&) = delete;
    NoteCleaner& operator= (const NoteCleaner&) = delete;

    /** Filters the buffer in place; the cleaner writes into storage of its own first, so the
        caller's buffer needs no reserve (see MidiOutput). */
    void process (juce::MidiBuffer& buffer);

    /** Appends a note-off (velocity 127, position 0) for every counted note, channels 1..16 and
        notes in ascending order, then forgets them all. The int is not used. */
    void release (juce::MidiBuffer& buffer, int unused = 0);

    /** The same into a processor's output, as releases (see MidiOutput). */
    void release (MidiOutput& out);

    /** The note-offs `release` would send for the counts in `keys`, without changing them. */
    static void add_note_offs (const KeyTracker& keys, juce::MidiBuffer& buffer);

    KeyTracker keys;
    // A chunk passes at most one note-off per note sounding when it began, plus one per note-on
    // it passed under the cap.
    MidiOutput output { (size_t) capped_bytes, MidiOutput::note_bytes (max_sounding) + (size_t) capped_bytes };
};

/** The latest pressure and timbre (controller 74) of every MIDI channel of an MPE stream, kept as
    raw 7-bit values for the modulation sources. Index c belongs to channel c; index 0 to system
    messages. Channel 1 is the MPE master channel: its pressure adds to every channel's. */
class RememberMPE
{
public:
    static constexpr int num_entries = 17;

    RememberMPE();

    /** Reads the block's events (the buffer is not changed); later events win. */
    void process (const juce::MidiBuffer& buffer) noexcept;

    /** The pressure of a channel with the master channel's added, limited to 0..127 and widened
        to 14 bits. Channels without an entry count 0. */
    int get_pressure (int channel) const noexcept;

    /** 7 to 14 bits: v × 128 up to 64, above that 8192 + (v − 64) × 130.01588 truncated, so 0,
        64 and 127 give 0, 8192 and 16383. */
    static int widen (int v) noexcept;

    std::array<int, num_entries> pressure;
    std::array<int, num_entries> timbre;
};

} // namespace tlvn
