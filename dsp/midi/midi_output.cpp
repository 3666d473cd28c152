#include "dsp/midi/midi_output.h"

namespace tlvn
{

MidiOutput::MidiOutput (size_t reserved_bytes)
{
    for (size_t k = 0; k < _slots.size(); ++k)
    {
        _slots[k].ensureSize (reserved_bytes);
        _own[k] = _slots[k].data.begin();
    }
}

int MidiOutput::own_index (const juce::MidiBuffer& b) const noexcept
{
    const uint8_t* storage = b.data.begin();
    for (size_t k = 0; k < _own.size(); ++k)
        if (storage != nullptr && storage == _own[k])
            return (int)k;
    return -1;
}

void MidiOutput::clear() noexcept
{
    _current_own = own_index (_slots[(size_t)_current]);
    if (_current_own < 0)
    {
        const int other = 1 - _current;
        const int other_own = own_index (_slots[(size_t)other]);
        if (other_own >= 0)
        {
            _current = other;
            _current_own = other_own;
        }
    }
    buffer().clear();
}

void MidiOutput::hand_over (juce::MidiBuffer& caller) noexcept
{
    auto& out = buffer();
    if (out.data.size() <= caller.data.size())
    {
        // The caller's storage held at least this much, so it has room: copy, keep ours.
        caller.data.clearQuick();
        caller.data.addArray (out.data.begin(), out.data.size());
        return;
    }

    // Output beyond the reserve made the storage grow: it is still ours.
    if (_current_own >= 0)
        _own[(size_t)_current_own] = out.data.begin();
    out.swapWith (caller);
    _current_own = -1;
}

} // namespace tlvn
