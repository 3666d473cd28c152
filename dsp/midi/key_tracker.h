#pragma once

#include <cstdint>
#include <cstring>

namespace tlvn
{

/** How many producers hold each (channel, note): 8-bit counters for channels 0..16 and notes
    0..127, and their total. A counter never wraps: `add` refuses a holder beyond 255, and the
    owner then drops that note-on whole, so every counted holder has its release. */
class KeyTracker
{
public:
    static constexpr int num_channels = 17;
    static constexpr int num_notes = 128;
    static constexpr int size = num_channels * num_notes;
    static constexpr int max_count = 255;

    /** The counter index of (channel, note), or -1 outside the table. */
    static int index_of (int channel, int note) noexcept
    {
        if (channel < 0 || channel >= num_channels || note < 0 || note >= num_notes)
            return -1;
        return channel * num_notes + note;
    }

    /** Whether the counter at idx can take one more holder. */
    bool has_room (int idx) const noexcept { return counts[idx] < max_count; }

    /** One more holder; false, changing nothing, when the counter is full. */
    bool add (int idx) noexcept
    {
        if (! has_room (idx))
            return false;
        ++counts[idx];
        ++total;
        return true;
    }

    /** One holder fewer: true when that was the last one. A counter at 0 stays there. */
    bool remove (int idx) noexcept
    {
        if (counts[idx] == 0)
            return false;
        --counts[idx];
        --total;
        return counts[idx] == 0;
    }

    /** Forgets every note of channels first..last (limited to the table), handing each
        (channel, note) that was held to `ended`, channel by channel and notes ascending. */
    template <typename Ended>
    void release_channels (int first, int last, Ended&& ended) noexcept
    {
        for (int channel = first < 0 ? 0 : first; channel <= last && channel < num_channels; ++channel)
        {
            for (int note = 0; note < num_notes; ++note)
            {
                auto& c = counts[channel * num_notes + note];
                if (c == 0)
                    continue;
                total -= c;
                c = 0;
                ended (channel, note);
            }
        }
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
