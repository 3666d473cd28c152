/*
 * Reference-counts held notes so that overlapping note-ons on one key end with a single note-off,
 * and separately remembers the latest pressure and timbre per channel. A block is filtered from
 * the caller's buffer into the processor's own output, which then replaces the caller's events.
 * The counts carry over from block to block, and the release calls turn whatever is still counted
 * into note-offs and empty them.
 */
#include "dsp/midi/note_cleaner.h"

#include "dsp/midi/midi_bytes.h"

#include <algorithm>

namespace tlvn
{

void NoteCleaner::process (juce::MidiBuffer& buffer)
{
    // No event, nothing to count or pass on.
    if (buffer.isEmpty())
        return;

    output.clear();

    // Reads the caller's events while writing elsewhere, so the hand-over must wait until this
    // loop is done.
    for (const auto event : buffer)
    {
        const auto kind = MidiBytes::note_kind (event.data, event.numBytes);
        if (kind == MidiBytes::NoteKind::malformed)
            continue;
        if (kind == MidiBytes::NoteKind::other)
        {
            // The notes an All-Notes-Off ends get their note-offs here, and a key pressed again
            // afterwards starts counting from nothing.
            if (const auto span = MidiBytes::channels_ended_by (event.data, event.numBytes); ! span.empty())
                keys.release_channels (span.first, span.last, [this, &event] (int channel, int note) {
                    const auto off = MidiBytes::note_off (channel, note, MidiBytes::all_notes_off_velocity);
                    output.add_release (off.data(), 3, event.samplePosition);
                });
            // Goes out after the note-offs written above at the same position; once the cap is
            // reached it is dropped whole.
            output.add_capped (event.data, event.numBytes, event.samplePosition);
            continue;
        }

        // Cannot be -1 here: a note status gives channel 1..16 and note_kind has checked that the
        // note is at most 127.
        const int idx = KeyTracker::index_of (MidiBytes::channel_of (event.data[0]), event.data[1]);
        if (kind == MidiBytes::NoteKind::note_on)
        {
            // Counted only when it passes: a dropped note-on leaves nothing to end.
            if (keys.has_room (idx) && output.add_capped (event.data, event.numBytes, event.samplePosition))
                keys.add (idx);
        }
        else if (keys.remove (idx))
        {
            // Reached only by the last holder: after two note-ons the first note-off is swallowed
            // and the second passes. A note-off for a key with no count is dropped too.
            output.add_release (event.data, event.numBytes, event.samplePosition);
        }
    }

    output.hand_over (buffer);
}

namespace note_cleaner_detail
{
namespace
{
/** Hands `add` a note-off (velocity 127) for every counted note, channels 1..16 and notes in
    ascending order. */
template <typename Add>
void for_each_note_off (const KeyTracker& keys, Add&& add)
{
    for (int channel = 1; channel <= 16; ++channel)
    {
        for (int note = 0; note < KeyTracker::num_notes; ++note)
        {
            if (keys.counts[KeyTracker::index_of (channel, note)] == 0)
                continue;
            // The bytes live in a temporary, so the callback must copy them before it returns.
            add (MidiBytes::note_off (channel, note, 127).data());
        }
    }
}
} // namespace
} // namespace note_cleaner_detail

void NoteCleaner::add_note_offs (const KeyTracker& keys, juce::MidiBuffer& buffer)
{
    note_cleaner_detail::for_each_note_off (keys, [&buffer] (const uint8_t* off) { buffer.addEvent (off, 3, 0); });
}

void NoteCleaner::release (juce::MidiBuffer& buffer, int)
{
    add_note_offs (keys, buffer);
    keys.clear();
}

void NoteCleaner::release (MidiOutput& out)
{
    note_cleaner_detail::for_each_note_off (keys, [&out] (const uint8_t* off) { out.add_release (off, 3, 0); });
    keys.clear();
}

RememberMPE::RememberMPE()
{
    pressure.fill (0);
    timbre.fill (64);
}

void RememberMPE::process (const juce::MidiBuffer& buffer) noexcept
{
    for (const auto event : buffer)
    {
        const uint8_t* d = event.data;
        const int size = event.numBytes;
        if (size < 2 || d[1] > 0x7f)
            continue;

        const int c = MidiBytes::channel_of (d[0]);
        const int high = d[0] & 0xf0;
        const bool has_value = size >= 3 && d[2] <= 0x7f;

        // Pressure has three sources sharing one slot per channel, and the latest wins, whichever
        // note a 0xa0 message names.
        if (high == 0xb0 && has_value && d[1] == 74)
            timbre[(size_t) c] = d[2];
        else if (high == 0xa0 && has_value)
            pressure[(size_t) c] = d[2];
        else if (high == 0xb0 && has_value && d[1] == 70)
            pressure[(size_t) c] = d[2];
        else if (high == 0xd0)
            pressure[(size_t) c] = d[1];
    }
}

int RememberMPE::widen (int v) noexcept
{
    if (v <= 64)
        return v * 128;
    // Maps 65..127 onto the upper half: 127 gives 63 × 130.0158844 + 8192 = 16383 after
    // truncation, the 14-bit maximum.
    return (int) ((float) (v - 64) * 130.0158844f) + 8192;
}

int RememberMPE::get_pressure (int channel) const noexcept
{
    const int base = pressure[1];
    const int own = juce::isPositiveAndBelow (channel, num_entries) ? pressure[(size_t) channel] : 0;
    // The sum saturates before widening: 100 on channel 1 plus 60 on channel 3 is limited to 127
    // and returns 16383.
    return widen (std::clamp (base + own, 0, 127));
}

} // namespace tlvn
