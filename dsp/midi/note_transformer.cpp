#include "dsp/midi/note_transformer.h"

#include "dsp/midi/midi_bytes.h"

#include <algorithm>
#include <iterator>

namespace tlvn
{

NoteTransformer::NoteTransformer()
    : mappings ((size_t) reserved_mappings)
{
}

void NoteTransformer::process (juce::MidiBuffer& buffer)
{
    output.clear();

    for (const auto event : buffer)
    {
        current_position = event.samplePosition;
        switch (MidiBytes::note_kind (event.data, event.numBytes))
        {
            case MidiBytes::NoteKind::note_on:
                handle_incoming_note (MidiBytes::channel_of (event.data[0]), event.data[1],
                                      MidiBytes::to_velocity (event.data[2]));
                break;
            case MidiBytes::NoteKind::note_off:
                release (event.data, event.samplePosition);
                break;
            case MidiBytes::NoteKind::malformed:
                // A note message without valid data bytes cannot be matched to anything.
                break;
            case MidiBytes::NoteKind::other:
                output.buffer().addEvent (event.data, event.numBytes, event.samplePosition);
                break;
        }
    }

    output.hand_over (buffer);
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
        if (idx >= 0 && keys.counts[idx] != 0)
        {
            const bool last_holder = keys.counts[idx] == 1;
            --keys.counts[idx];
            --keys.total;
            if (last_holder)
            {
                const uint8_t off[3] { data[0], (uint8_t) m.transformed_note, data[2] };
                output.buffer().addEvent (off, 3, position);
            }
        }

        // Swap-removal: the last record fills the gap and is examined next.
        mappings[(size_t) i] = mappings[(size_t) (count - 1)];
        --count;
    }
}

void NoteTransformer::add_transformed_note (int channel, int source_note, int transformed_note, float velocity)
{
    const int idx = KeyTracker::index_of (channel, transformed_note);
    if (idx < 0)
        return;

    if (count >= 0)
    {
        const Mapping m { channel, source_note, transformed_note };
        if ((size_t) count < mappings.size())
            mappings[(size_t) count] = m;
        else
            mappings.push_back (m);
        ++count;
    }

    const bool was_sounding = keys.counts[idx] != 0;
    ++keys.counts[idx];
    ++keys.total;
    if (was_sounding)
        return;

    const int status_channel = juce::jlimit (1, 16, channel);
    const uint8_t on[3] { (uint8_t) (0x90 | (status_channel - 1)), (uint8_t) (transformed_note & 0x7f),
                          MidiBytes::velocity_byte (velocity) };
    output.buffer().addEvent (on, 3, current_position);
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
    auto allowed = [this] (int n) { return n >= 0 && (mask & (1 << (n % 12))) != 0; };

    if (! on || mask == 0 || allowed (note))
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
