#pragma once

#include "dsp/ring_line.h"

#include <cmath>

namespace tlvn
{

/** A delay time in samples that glides to each new value at no more than `max_step` samples per
    sample (a change of time is heard as a pitch bend of at most 30 percent), kept split into whole
    samples and a fraction for the line's interpolated read. The first setting takes effect at once. */
struct DelayTap
{
    float applied = 0.0f; // magnitude last split into whole and fraction
    float fraction = 0.0f;
    int whole = 0;
    float current = -1.0f; // -1: never set
    float target = -1.0f;
    float max_step = 0.3f;

    void set_delay (float v) noexcept
    {
        target = v;
        if (current == -1.0f)
        {
            current = v;
            split (current);
        }
    }

    /** Takes v at once, with no glide: for taps that move by their own rule (a loop read
        backwards). */
    void jump_to (float v) noexcept
    {
        current = target = v;
        split (current);
    }

    /** One sample of glide. */
    void advance() noexcept
    {
        if (current != target)
        {
            const float diff = target - current;
            current = std::abs (diff) <= max_step ? target : current + (diff > 0.0f ? max_step : -max_step);
        }
        split (current);
    }

private:
    void split (float v) noexcept
    {
        const float magnitude = std::abs (v);
        if (magnitude == applied)
            return;
        applied = magnitude;
        whole = (int) magnitude;
        fraction = magnitude - (float) whole;
    }
};

/** One channel's delay line: the masked ring, 4 zeroed entries until it is prepared for a rate,
    read through gliding taps. */
struct MonoDelayLine : RingLine
{
    MonoDelayLine() { resize (4); }

    /** Room for max_ms at rate sr plus 32 samples, rounded up to a power of two; entries kept,
        new ones zero. Never on the audio thread. */
    void prepare (double sr, float max_ms)
    {
        unsigned n = (unsigned) std::max (1, (int) (sr * (double) 0.001f * (double) max_ms + 32.0) - 1);
        n |= n >> 1;
        n |= n >> 2;
        n |= n >> 4;
        n |= n >> 8;
        n |= n >> 16;
        resize ((int) n + 1);
    }

    /** The tap's delay: (whole + 1) and (whole + 2) back, interpolated. */
    float read (const DelayTap& tap) const noexcept { return read_at (tap.whole, tap.fraction); }
};

} // namespace tlvn
