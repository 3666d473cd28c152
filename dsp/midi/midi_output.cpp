#include "dsp/midi/midi_output.h"

#include <cstring>
#include <limits>

namespace tlvn
{

MidiOutput::MidiOutput (size_t capped_bytes, size_t release_bytes)
    : cap (capped_bytes)
{
    for (size_t k = 0; k < _slots.size(); ++k)
    {
        _slots[k].ensureSize (capped_bytes + release_bytes);
        _own[k] = _slots[k].data.begin();
    }
}

int MidiOutput::capacity_of (const juce::MidiBuffer& b) noexcept
{
    // The array's allocation lives in its storage base, which is also its lock object.
    using Storage = juce::ArrayBase<juce::uint8, juce::DummyCriticalSection>;
    return static_cast<const Storage&> (b.data.getLock()).capacity();
}

int MidiOutput::own_index (const juce::MidiBuffer& b) const noexcept
{
    const uint8_t* storage = b.data.begin();
    for (size_t k = 0; k < _own.size(); ++k)
        if (storage != nullptr && storage == _own[k])
            return (int) k;
    return -1;
}

void MidiOutput::clear() noexcept
{
    _current_own = own_index (_slots[(size_t) _current]);
    if (_current_own < 0)
    {
        // Take our own storage back if the other slot holds it; else the larger of the two.
        const int other = 1 - _current;
        const int other_own = own_index (_slots[(size_t) other]);
        if (other_own >= 0 || capacity_of (_slots[(size_t) other]) > capacity_of (buffer()))
        {
            _current = other;
            _current_own = other_own;
        }
    }
    buffer().clear();
    _capped_used = 0;
    _end_size = 0;
    _last_position = std::numeric_limits<int>::min();
}

bool MidiOutput::fits (int num_bytes) noexcept
{
    if (num_bytes <= 0)
        return false;
    // Storage a caller took and never handed back leaves us writing into the caller's: that may
    // grow, since refusing would lose note-offs. Our own storage never grows.
    auto& out = buffer();
    return _current_own < 0 || out.data.size() + event_bytes (num_bytes) <= capacity_of (out);
}

bool MidiOutput::capped_room_for (int total_event_bytes) const noexcept
{
    return _capped_used + (size_t) total_event_bytes <= cap;
}

void MidiOutput::add (const uint8_t* data, int num_bytes, int position) noexcept
{
    auto& out = buffer();
    const int size = out.data.size();
    const bool in_order = size == 0 || (size == _end_size && position >= _last_position);
    const int length = num_bytes > 0 && data[0] >= 0x80 && data[0] < 0xf0
                           ? juce::jmin (num_bytes, juce::MidiMessage::getMessageLengthFromFirstByte (data[0]))
                           : 0;

    if (in_order && length > 0)
    {
        // Events mostly arrive in time order: append in the buffer's own layout (time, size,
        // bytes) instead of searching for the place from the start each time.
        out.data.insertMultiple (size, 0, event_bytes (length));
        auto* d = out.data.begin() + size;
        juce::writeUnaligned<juce::int32> (d, position);
        juce::writeUnaligned<juce::uint16> (d + sizeof (juce::int32), (juce::uint16) length);
        std::memcpy (d + sizeof (juce::int32) + sizeof (juce::uint16), data, (size_t) length);
        _last_position = position;
    }
    else
    {
        out.addEvent (data, num_bytes, position);
        if (in_order)
            _last_position = position;
        else if (size != _end_size)
            _last_position = std::numeric_limits<int>::max(); // changed from outside: search from now on
    }
    _end_size = out.data.size();
}

bool MidiOutput::add_capped (const uint8_t* data, int num_bytes, int position) noexcept
{
    if (! capped_room_for (event_bytes (num_bytes)) || ! fits (num_bytes))
        return false;
    add (data, num_bytes, position);
    _capped_used += (size_t) event_bytes (num_bytes);
    return true;
}

bool MidiOutput::add_release (const uint8_t* data, int num_bytes, int position) noexcept
{
    if (! fits (num_bytes))
        return false;
    add (data, num_bytes, position);
    return true;
}

void MidiOutput::hand_over (juce::MidiBuffer& caller) noexcept
{
    auto& out = buffer();
    if (out.data.size() <= capacity_of (caller))
    {
        // The caller's storage has room: copy, keep ours.
        caller.data.clearQuick();
        caller.data.addArray (out.data.begin(), out.data.size());
        return;
    }

    out.swapWith (caller);
    _current_own = -1;
}

} // namespace tlvn
