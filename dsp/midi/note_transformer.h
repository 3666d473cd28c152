#pragma once

#include "dsp/midi/key_tracker.h"
#include "dsp/midi/midi_bytes.h"
#include "dsp/midi/midi_output.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace tlvn
{

/** The engine of the MIDI chain's note rewrites. Each incoming note-on is handed to a subclass,
    which says what note or notes to play instead; the transformer remembers what every incoming
    note became, and the incoming note-off releases exactly those notes, however the settings
    changed in between. Notes produced by several keys sound once and end with their last key.

    Audio thread only, and it never allocates: it holds at most 752 produced notes, and what one
    chunk's incoming events add to the output is capped at 12,296 bytes, with room beyond that
    reserved for the note-offs of everything it let through. A note-on for which any of that is
    full is dropped whole (no record, no output), so no note is left without its note-off. */
class NoteTransformer
{
public:
    struct Mapping
    {
        int channel = -1;
        int source_note = -1;
        int transformed_note = -1;
    };

    static constexpr int max_mappings = 752;
    static constexpr int capped_bytes = 12296;
    /** The most notes one incoming note may produce. */
    static constexpr int max_notes_per_press = 12;

    NoteTransformer();
    virtual ~NoteTransformer() = default;

    NoteTransformer (const NoteTransformer&) = delete;
    NoteTransformer& operator= (const NoteTransformer&) = delete;

    /** Rewrites the buffer in place: note-ons become the subclass's notes, note-offs release
        what their note-on produced, anything else passes at its position. An All-Notes-Off or
        All-Sound-Off releases every key of its channel (of the whole zone on the master
        channel) first, with a note-off for each note they produced. The rewritten
        events are written into storage of the transformer's own first, so the caller's buffer
        needs no reserve (see MidiOutput). */
    void process (juce::MidiBuffer& buffer);

    /** For subclasses, from handle_incoming_note: the incoming note produces `transformed_note`
        (0..127), which sounds unless it already does. The notes of one press take effect
        together once handle_incoming_note returns, or not at all when they do not fit. */
    void add_transformed_note (int channel, int source_note, int transformed_note, float velocity);

    /** Decides the notes for one incoming note-on (velocity 0..1) by calling
        add_transformed_note once per note; passing the note itself lets it through. */
    virtual void handle_incoming_note (int channel, int note, float velocity) = 0;

    /** Forgets every held note without sending anything: after a MIDI panic. */
    void panic() noexcept;

    KeyTracker keys;
    std::vector<Mapping> mappings;
    int count = 0;
    MidiOutput output;
    int current_position = 0;

private:
    void press (int channel, int note, float velocity);
    void commit_press() noexcept;
    void release (const uint8_t* data, int position);
    void release_channels (MidiBytes::ChannelSpan span, int position);

    std::array<Mapping, max_notes_per_press> _pressed {};
    int _num_pressed = 0;
    bool _press_too_large = false;
    bool _in_press = false;
    float _press_velocity = 0.0f;
};

/** Up to six notes at fixed intervals from each incoming note. An interval of 0 after a non-zero
    one adds the note itself, so 12, 0, … plays the note and its octave. */
class MPChord : public NoteTransformer
{
public:
    void handle_incoming_note (int channel, int note, float velocity) override;

    bool on = false;
    int intervals[6] {};
};

/** Moves every note to the nearest pitch class of a twelve-bit set (bit 0 = C … bit 11 = B); of
    two equally near candidates the upper one wins. */
class MPScale : public NoteTransformer
{
public:
    void handle_incoming_note (int channel, int note, float velocity) override;

    bool on = false;
    int mask = 0xfff;
};

/** Shifts every note by a number of semitones. */
class MPTransposer : public NoteTransformer
{
public:
    void handle_incoming_note (int channel, int note, float velocity) override;

    int transpose = 0;
    bool on = false;
};

} // namespace tlvn
