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

    `hand_over` puts the output into the caller's buffer without allocating: by copying when it
    is no larger than what the caller's buffer held (its storage has room for that), otherwise by
    swapping storage. What a swap brings back is kept aside; the next output goes into storage of
    the processor's own again (a caller that reuses its buffer hands it back at its next call),
    and only a caller that never does can leave it writing into storage it does not know. */
class MidiOutput
{
public:
    explicit MidiOutput (size_t reserved_bytes);

    MidiOutput (const MidiOutput&) = delete;
    MidiOutput& operator= (const MidiOutput&) = delete;

    /** Empties the output, in storage of the processor's own where it still has some. */
    void clear() noexcept;

    /** The output buffer: write into it after `clear`. */
    juce::MidiBuffer& buffer() noexcept { return _slots[(size_t)_current]; }

    /** Replaces the caller's events with the output. */
    void hand_over (juce::MidiBuffer& caller) noexcept;

private:
    int own_index (const juce::MidiBuffer& b) const noexcept;

    std::array<juce::MidiBuffer, 2> _slots;
    std::array<const uint8_t*, 2> _own {}; // the storage of the two reservations
    int _current = 0;
    int _current_own = 0; // which reservation the output buffer holds, -1 for none
};

} // namespace tlvn
