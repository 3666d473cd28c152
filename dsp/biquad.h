#pragma once

#include "dsp/recovery.h"

#include <cmath>

namespace tlvn
{

/** A biquad in transposed direct form II with float coefficients. */
struct Biquad
{
    float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    float s1 = 0.0f, s2 = 0.0f;

    float process (float x) noexcept
    {
        const float y = b0 * x + s1;
        s1 = b1 * x + s2 - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }

    /** As process, but an output within ±1e-8 becomes 0 before the memories take it, so a
        decaying loop ends in true silence instead of denormals. */
    float process_flushed (float x) noexcept
    {
        float y = b0 * x + s1;
        if (std::abs (y) <= 1e-8f)
            y = 0.0f;
        s1 = b1 * x + s2 - a1 * y;
        s2 = b2 * x - a2 * y;
        return y;
    }

    void clear() noexcept { s1 = s2 = 0.0f; }

    /** A bilinear second-order all-pass centred on f Hz with damping d = 1/Q: b0 = a2, b1 = a1,
        b2 = 1. Memories are kept. */
    void set_allpass (float f, float d, double rate) noexcept
    {
        const float c = 1.0f / std::tan (3.14159265358979f * f / (float) rate);
        const float norm = 1.0f / (1.0f + d * c + c * c);
        a1 = (2.0f - 2.0f * c * c) * norm;
        a2 = (1.0f - d * c + c * c) * norm;
        b0 = a2;
        b1 = a1;
        b2 = 1.0f;
    }

    /** False when a memory is not a number, infinite or absurdly large. */
    bool is_sane() const noexcept { return Recovery::is_sane (std::abs (s1) + std::abs (s2)); }
};

} // namespace tlvn
