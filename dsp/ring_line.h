#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace tlvn
{

/** The smallest power of two not below v (at least 1). */
int next_power_of_two (int v) noexcept;

/** A power-of-two circular float delay line read through a mask, with the delay in use split
    into whole samples and a fraction once per change instead of once per sample. Reads take two
    taps, whole + 1 and whole + 2 samples behind the write position, and interpolate linearly. */
struct RingLine
{
    int size = 0;
    int mask = 0;
    int write_pos = 0;
    juce::Array<float> buffer;

    float last_delay = -1.0f; // magnitude of the delay in use
    int delay_int = 0;
    float delay_frac = 0.0f;

    /** A new size (a power of two): entries kept, new ones zero, writing restarts at 0. The
        storage never shrinks, so a line once sized for its largest rate takes a smaller one
        later without allocating; growing beyond any earlier size allocates (never on the audio
        thread). The storage holds exactly the largest size: an array's usual half again for
        growth would be a third of every voice's delay memory, never used. */
    void resize (int new_size)
    {
        const int old_size = std::max (size, 0);
        size = new_size;
        mask = size - 1;
        write_pos = 0;
        if (buffer.size() < size)
        {
            buffer.resize (size);
            buffer.minimiseStorageOverheads();
        }
        if (size > old_size)
            std::fill (buffer.begin() + old_size, buffer.begin() + size, 0.0f);
    }

    /** Zeroes every entry; the size and the delay stay. */
    void clear() noexcept { std::fill (buffer.begin(), buffer.end(), 0.0f); }

    /** Takes a delay in samples (its magnitude) when it differs from the one in use. */
    void set_delay (float delay) noexcept
    {
        const float magnitude = std::abs (delay);
        if (magnitude == last_delay)
            return;
        last_delay = magnitude;
        delay_int = (int) magnitude;
        delay_frac = magnitude - (float) delay_int;
    }

    float read() const noexcept { return read_at (delay_int, delay_frac); }

    /** The read of a delay split into `whole` and `fraction` elsewhere (a gliding tap): the
        entries whole + 1 and whole + 2 behind the write position, interpolated linearly. */
    float read_at (int whole, float fraction) const noexcept
    {
        const float* line = buffer.getRawDataPointer();
        const float a = line[(write_pos - whole - 1) & mask];
        const float b = line[(write_pos - whole - 2) & mask];
        return a + (b - a) * fraction;
    }

    /** Writes at the write position and moves on by one. */
    void push (float v) noexcept
    {
        buffer.getRawDataPointer()[write_pos] = v;
        write_pos = (write_pos + 1) & mask;
    }
};

} // namespace tlvn
