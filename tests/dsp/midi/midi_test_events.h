/*
 * Lets a test write MIDI as plain Ev values, turn them into a juce::MidiBuffer for a processor and
 * turn the result back into Ev for comparison. make_buffer subtracts an offset and events_of adds
 * it again, so a test can keep absolute times while the processor sees positions within its block.
 */
#pragma once

// Small MIDI vocabulary for the note-processor tests: events as (position, bytes) that compare
// and print readably.

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <initializer_list>
#include <ostream>
#include <vector>

namespace tlvn::test
{

struct Ev
{
    int64_t pos = 0;
    std::vector<uint8_t> bytes;

    bool operator== (const Ev& other) const { return pos == other.pos && bytes == other.bytes; }

    int status() const { return bytes.empty() ? -1 : bytes[0]; }
    // A note-on with velocity 0 is a note-off by the MIDI standard, so it counts as one below.
    bool is_note_on() const { return bytes.size() == 3 && (bytes[0] & 0xf0) == 0x90 && bytes[2] > 0; }
    bool is_note_off() const
    {
        return bytes.size() == 3 && ((bytes[0] & 0xf0) == 0x80 || ((bytes[0] & 0xf0) == 0x90 && bytes[2] == 0));
    }
    // Like note and velocity, this reads bytes without a size check: ask only events that have
    // them.
    int channel() const { return (bytes[0] & 0x0f) + 1; }
    int note() const { return bytes[1]; }
    int velocity() const { return bytes[2]; }
};

inline void PrintTo (const Ev& e, std::ostream* os)
{
    *os << "@" << e.pos << " [";
    for (size_t i = 0; i < e.bytes.size(); ++i)
        *os << (i ? " " : "") << std::hex << (int) e.bytes[i] << std::dec;
    *os << "]";
}

// Channels count from 1 here and from 0 in the status byte, so channel 3 gives 0x92. A velocity of
// 0 would make is_note_on false.
inline Ev on (int64_t pos, int channel, int note, int velocity = 100)
{
    return { pos, { (uint8_t) (0x90 | (channel - 1)), (uint8_t) note, (uint8_t) velocity } };
}

inline Ev off (int64_t pos, int channel, int note, int velocity = 64)
{
    return { pos, { (uint8_t) (0x80 | (channel - 1)), (uint8_t) note, (uint8_t) velocity } };
}

inline Ev cc (int64_t pos, int channel, int number, int value)
{
    return { pos, { (uint8_t) (0xb0 | (channel - 1)), (uint8_t) number, (uint8_t) value } };
}

inline Ev bend (int64_t pos, int channel, int lsb, int msb)
{
    return { pos, { (uint8_t) (0xe0 | (channel - 1)), (uint8_t) lsb, (uint8_t) msb } };
}

inline Ev raw (int64_t pos, std::initializer_list<uint8_t> bytes)
{
    return { pos, bytes };
}

// JUCE sorts by position as events are added and keeps the given order where positions are equal.
inline juce::MidiBuffer make_buffer (const std::vector<Ev>& events, int64_t offset = 0)
{
    juce::MidiBuffer buffer;
    for (const auto& e : events)
        buffer.addEvent (e.bytes.data(), (int) e.bytes.size(), (int) (e.pos - offset));
    return buffer;
}

inline std::vector<Ev> events_of (const juce::MidiBuffer& buffer, int64_t offset = 0)
{
    std::vector<Ev> out;
    for (const auto m : buffer)
        out.push_back ({ m.samplePosition + offset, std::vector<uint8_t> (m.data, m.data + m.numBytes) });
    return out;
}

/** Runs events through anything with process(juce::MidiBuffer&) and returns what comes out. */
template <typename Processor>
std::vector<Ev> process_events (Processor& processor, const std::vector<Ev>& in)
{
    auto buffer = make_buffer (in);
    processor.process (buffer);
    return events_of (buffer);
}

} // namespace tlvn::test
