#include "dsp/midi/note_transformer.h"

#include "dsp/midi/midi_bytes.h"

#include <algorithm>
#include <iterator>

namespace tlvn
{

NoteTransformer::NoteTransformer()
    : mappings ((size_t) max_mappings)
    // Every note-off a chunk sends ends a note that sounded when the chunk began (at most one
    // per record) or one this chunk started under the cap.
    , output ((size_t) capped_bytes, MidiOutput::note_bytes (max_mappings) + (size_t) capped_bytes)
{
}

void NoteTransformer::process (juce::MidiBuffer& buffer)
{
    // No event, nothing to rewrite: the records only change with events, and the output would
    // hand back an empty buffer.
    if (buffer.isEmpty())
        return;

    output.clear();

    for (const auto event : buffer)
    {
        current_position = event.samplePosition;
        switch (MidiBytes::note_kind (event.data, event.numBytes))
        {
            case MidiBytes::NoteKind::note_on:
                press (MidiBytes::channel_of (event.data[0]), event.data[1], MidiBytes::to_velocity (event.data[2]));
                break;
            case MidiBytes::NoteKind::note_off:
                release (event.data, event.samplePosition);
                break;
            case MidiBytes::NoteKind::malformed:
                // A note message without valid data bytes cannot be matched to anything.
                break;
            case MidiBytes::NoteKind::other:
                if (const auto span = MidiBytes::channels_ended_by (event.data, event.numBytes); ! span.empty())
                    release_channels (span, event.samplePosition);
                output.add_capped (event.data, event.numBytes, event.samplePosition);
                break;
        }
    }

    output.hand_over (buffer);
}

void NoteTransformer::press (int channel, int note, float velocity)
{
    _in_press = true;
    _num_pressed = 0;
    _press_too_large = false;
    _press_velocity = velocity;
    handle_incoming_note (channel, note, velocity);
    _in_press = false;
    commit_press();
}

void NoteTransformer::add_transformed_note (int channel, int source_note, int transformed_note, float velocity)
{
    if (KeyTracker::index_of (channel, transformed_note) < 0)
        return;

    if (! _in_press)
    {
        // Called on its own: a press of one note.
        _num_pressed = 0;
        _press_too_large = false;
        _press_velocity = velocity;
    }

    if (_num_pressed < max_notes_per_press)
        _pressed[(size_t) _num_pressed++] = { channel, source_note, transformed_note };
    else
        _press_too_large = true;

    if (! _in_press)
        commit_press();
}

void NoteTransformer::commit_press() noexcept
{
    if (_num_pressed == 0)
        return;

    // All of a press's notes or none: records, counts and note-on bytes must all fit.
    bool fits = ! _press_too_large && count + _num_pressed <= max_mappings;
    int new_notes = 0;
    for (int i = 0; fits && i < _num_pressed; ++i)
    {
        const auto& m = _pressed[(size_t) i];
        const int idx = KeyTracker::index_of (m.channel, m.transformed_note);
        int earlier = 0;
        for (int j = 0; j < i; ++j)
            if (_pressed[(size_t) j].channel == m.channel && _pressed[(size_t) j].transformed_note == m.transformed_note)
                ++earlier;
        fits = keys.counts[idx] + earlier < KeyTracker::max_count;
        if (keys.counts[idx] == 0 && earlier == 0)
            ++new_notes;
    }
    if (! fits || ! output.capped_room_for (new_notes * MidiOutput::event_bytes (3)))
    {
        _num_pressed = 0;
        return;
    }

    const uint8_t velocity = MidiBytes::velocity_byte (_press_velocity);
    for (int i = 0; i < _num_pressed; ++i)
    {
        const auto m = _pressed[(size_t) i];
        mappings[(size_t) count++] = m;
        const int idx = KeyTracker::index_of (m.channel, m.transformed_note);
        const bool was_sounding = keys.counts[idx] != 0;
        keys.add (idx);
        if (was_sounding)
            continue;

        const uint8_t on[3] { (uint8_t) (0x90 | ((m.channel - 1) & 0x0f)), (uint8_t) m.transformed_note, velocity };
        output.add_capped (on, 3, current_position);
    }
    _num_pressed = 0;
}

void NoteTransformer::release (const uint8_t* data, int position)
{
    const int channel = MidiBytes::channel_of (data[0]);
    const int source = data[1];

    for (int i = 0; i < count;)
    {
        const auto m = mappings[(size_t) i];
        if (m.channel != channel || m.source_note != source)
        {
            ++i;
            continue;
        }

        const int idx = KeyTracker::index_of (m.channel, m.transformed_note);
        if (idx >= 0 && keys.remove (idx))
        {
            const uint8_t off[3] { data[0], (uint8_t) m.transformed_note, data[2] };
            output.add_release (off, 3, position);
        }

        // Swap-removal: the last record fills the gap and is examined next.
        mappings[(size_t) i] = mappings[(size_t) (count - 1)];
        --count;
    }
}

void NoteTransformer::release_channels (MidiBytes::ChannelSpan span, int position)
{
    // Keys the controller ends are up: a later note-off of theirs finds no record.
    for (int i = 0; i < count;)
    {
        if (span.contains (mappings[(size_t) i].channel))
            mappings[(size_t) i] = mappings[(size_t) --count];
        else
            ++i;
    }

    // The synthesizer gets a note-off for every note they held, so no voice is left waiting for
    // a release that the host will never send.
    keys.release_channels (span.first, span.last, [this, position] (int channel, int note) {
        const auto off = MidiBytes::note_off (channel, note, MidiBytes::all_notes_off_velocity);
        output.add_release (off.data(), 3, position);
    });
}

void NoteTransformer::panic() noexcept
{
    count = 0;
    keys.clear();
}

void MPChord::handle_incoming_note (int channel, int note, float velocity)
{
    int o[6] {};
    if (on)
        std::copy (std::begin (intervals), std::end (intervals), o);

    add_transformed_note (channel, note, MidiBytes::fold_note (note + o[0]), velocity);
    for (int k = 1; k < 6; ++k)
        if (o[k] != 0 || o[k - 1] != 0)
            add_transformed_note (channel, note, MidiBytes::fold_note (note + o[k]), velocity);
}

void MPScale::handle_incoming_note (int channel, int note, float velocity)
{
    // A candidate above 127 matches by its pitch class and is folded down afterwards; one below
    // 0 never matches.
    auto allowed = [this] (int n) { return n >= 0 && (mask & (1 << (n % 12))) != 0; };

    if (! on || (mask & 0xfff) == 0 || allowed (note))
    {
        add_transformed_note (channel, note, note, velocity);
        return;
    }

    for (int distance = 1; distance < 12; ++distance)
    {
        for (const int candidate : { note + distance, note - distance })
        {
            if (allowed (candidate))
            {
                add_transformed_note (channel, note, MidiBytes::fold_note (candidate), velocity);
                return;
            }
        }
    }

    add_transformed_note (channel, note, note, velocity);
}

void MPTransposer::handle_incoming_note (int channel, int note, float velocity)
{
    add_transformed_note (channel, note, on ? MidiBytes::fold_note (note + transpose) : note, velocity);
}

} // namespace tlvn
