#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace tlvn
{

/** Where a MIDI processor writes its output: storage reserved at construction that the
    processor keeps however the caller's buffers are reserved, so the audio thread allocates
    nothing even for a caller buffer that was never reserved.

    The storage has two parts. The cap limits what a chunk's incoming events may add (note-ons
    and messages passed on): beyond it `add_capped` refuses, and the processor drops that event
    whole. Past the cap lies room reserved for releases (note-offs), which `add_release` writes
    as long as the storage has room; each processor reserves enough of it that the note-offs of
    everything it let through always fit, so a full chunk never leaves a note hanging. Nothing
    ever writes beyond the capacity of the processor's own storage.

    `hand_over` puts the output into the caller's buffer without allocating: by copying when the
    caller's storage has room for it, otherwise by swapping storage. What a swap brings back is
    kept aside; the next output goes into storage of the processor's own again (a caller that
    reuses its buffer hands it back at its next call). Only a caller that discards the buffers
    it was handed can leave the processor writing into storage of the caller's, which then grows
    as needed rather than lose a note-off. */
class MidiOutput
{
public:
    /** What one event of `num_bytes` takes in a MIDI buffer: its time, its size and its bytes. */
    static constexpr int event_bytes (int num_bytes) noexcept { return num_bytes + 6; }

    /** The bytes of `count` three-byte events. */
    static constexpr size_t note_bytes (int count) noexcept { return (size_t) (count * event_bytes (3)); }

    MidiOutput (size_t capped_bytes, size_t release_bytes);

    MidiOutput (const MidiOutput&) = delete;
    MidiOutput& operator= (const MidiOutput&) = delete;

    /** Empties the output, in storage of the processor's own where it still has some, and
        resets the cap. */
    void clear() noexcept;

    /** The output buffer: read it, or hand it to another processor to work in place. Writes go
        through the add calls. */
    juce::MidiBuffer& buffer() noexcept { return _slots[(size_t) _current]; }

    /** Whether events of `total_event_bytes` (see event_bytes) still fit under the cap. */
    bool capped_room_for (int total_event_bytes) const noexcept;

    /** Adds an event that counts against the cap; false, adding nothing, beyond it. */
    bool add_capped (const uint8_t* data, int num_bytes, int position) noexcept;
    bool add_capped (const juce::MidiMessage& message, int position) noexcept
    {
        return add_capped (message.getRawData(), message.getRawDataSize(), position);
    }

    /** Adds a release: limited only by the storage. */
    bool add_release (const uint8_t* data, int num_bytes, int position) noexcept;
    bool add_release (const juce::MidiMessage& message, int position) noexcept
    {
        return add_release (message.getRawData(), message.getRawDataSize(), position);
    }

    /** Replaces the caller's events with the output. */
    void hand_over (juce::MidiBuffer& caller) noexcept;

    /** How many bytes a buffer's storage holds without growing. */
    static int capacity_of (const juce::MidiBuffer& b) noexcept;

    const size_t cap;

private:
    int own_index (const juce::MidiBuffer& b) const noexcept;
    bool fits (int num_bytes) noexcept;
    void add (const uint8_t* data, int num_bytes, int position) noexcept;

    std::array<juce::MidiBuffer, 2> _slots;
    std::array<const uint8_t*, 2> _own {}; // the storage of the two reservations
    int _current = 0;
    int _current_own = 0; // which reservation the output buffer holds, -1 for none
    size_t _capped_used = 0;
    // The end of what we appended and its last time: while the buffer still ends there, an
    // event at that time or later goes straight to the end.
    int _end_size = 0;
    int _last_position = 0;
};

} // namespace tlvn
