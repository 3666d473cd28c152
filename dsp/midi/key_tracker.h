#pragma once

#include <cstdint>
#include <cstring>

namespace tlvn
{

/** How many producers hold each (channel, note): 8-bit counters for channels 0..16 and notes
    0..127, and their total. The counters wrap rather than saturate. */
class KeyTracker
{
public:
    static constexpr int num_channels = 17;
    static constexpr int num_notes = 128;
    static constexpr int size = num_channels * num_notes;

    /** The counter index of (channel, note), or -1 outside the table. */
    static int index_of (int channel, int note) noexcept
    {
        if (channel < 0 || channel >= num_channels || note < 0 || note >= num_notes)
            return -1;
        return channel * num_notes + note;
    }

    /** Forgets every note without any message. */
    void clear() noexcept
    {
        std::memset (counts, 0, sizeof (counts));
        total = 0;
    }

    int channels = num_channels;
    int notes = num_notes;
    uint8_t counts[size] {};
    int total = 0;
};

} // namespace tlvn
