#pragma once

#include <cmath>
#include <cstdint>

namespace tlvn
{

/** Reading and writing the raw bytes of MIDI events as the note processors see them. Host MIDI
    is outside data: every reader checks the length and the data bytes before trusting them. */
namespace MidiBytes
{

/** 1..16 for channel messages, 0 for system messages. */
inline int channel_of (uint8_t status) noexcept
{
    return status < 0xf0 ? (status & 0x0f) + 1 : 0;
}

/** A velocity byte as 0..1. */
inline float to_velocity (int byte) noexcept
{
    return (float) byte * 0.007874016f;
}

/** A 0..1 velocity back to a byte: round(v × 127), ties to even, limited to 0..127. */
inline uint8_t velocity_byte (float velocity) noexcept
{
    const float x = velocity * 127.0f;
    if (! (x > 0.0f)) // also not a number
        return 0;
    if (x >= 127.0f)
        return 127;
    const float below = std::floor (x);
    const float rest = x - below;
    auto v = (int) below;
    if (rest > 0.5f || (rest == 0.5f && (v & 1) != 0))
        ++v;
    return (uint8_t) v;
}

/** A note moved by whole octaves into 0..127 (never clipped). */
inline int fold_note (int note) noexcept
{
    if (note < 0)
        return note + 12 * ((11 - note) / 12);
    if (note > 127)
        return note - 12 * ((note - 127 + 11) / 12);
    return note;
}

enum class NoteKind
{
    other,     // not a note message
    note_on,   // status 0x9n with a velocity above 0
    note_off,  // status 0x8n, or 0x9n with velocity 0
    malformed, // a note status without two valid data bytes: never trusted
};

/** Classifies an event's bytes; for note_on and note_off, data[1] and data[2] are valid 7-bit
    bytes. */
inline NoteKind note_kind (const uint8_t* data, int size) noexcept
{
    if (size < 1)
        return NoteKind::other;
    const int high = data[0] & 0xf0;
    if (high != 0x80 && high != 0x90)
        return NoteKind::other;
    if (size < 3 || data[1] > 0x7f || data[2] > 0x7f)
        return NoteKind::malformed;
    return high == 0x90 && data[2] > 0 ? NoteKind::note_on : NoteKind::note_off;
}

} // namespace MidiBytes

} // namespace tlvn
