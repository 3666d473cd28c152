#pragma once

#include <array>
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

/** The three bytes of a note-off on channel 1..16 (other channels wrap into that range). */
inline std::array<uint8_t, 3> note_off (int channel, int note, uint8_t velocity) noexcept
{
    return { (uint8_t) (0x80 | ((channel - 1) & 0x0f)), (uint8_t) (note & 0x7f), velocity };
}

/** A run of MIDI channels first..last; empty when first > last. */
struct ChannelSpan
{
    int first = 1;
    int last = 0;

    bool empty() const noexcept { return first > last; }
    bool contains (int channel) const noexcept { return channel >= first && channel <= last; }
};

/** The MIDI channel whose All-Notes-Off speaks for every channel: the synthesizer plays one
    lower MPE zone with channel 1 as its master and 2..16 as its members. */
constexpr int zone_master_channel = 1;

/** The channels whose notes an All-Sound-Off (controller 120) or All-Notes-Off (controller 123)
    ends: its own channel, or the whole zone (1..16) when it comes on the zone's master channel.
    Hosts send these on stop, often without note-offs. Empty for every other message. */
inline ChannelSpan channels_ended_by (const uint8_t* data, int size) noexcept
{
    if (size < 3 || (data[0] & 0xf0) != 0xb0 || (data[1] != 120 && data[1] != 123) || data[2] > 0x7f)
        return {};
    const int channel = channel_of (data[0]);
    if (channel == zone_master_channel)
        return { 1, 16 };
    return { channel, channel };
}

/** The release velocity of the note-offs an All-Notes-Off stands for: it carries none of its
    own, so the neutral middle. */
constexpr uint8_t all_notes_off_velocity = 64;

} // namespace MidiBytes

} // namespace tlvn
