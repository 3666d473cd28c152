#pragma once

#include <cmath>
#include <cstdint>

namespace tlvn
{

/** std::round of a float, bit for bit (halves away from zero, -0 kept for what rounds to zero
    from below, infinities and not-a-number as they come), in line: on the baseline instruction
    set the library's roundf is a call, and the oscillator rounds its pitch settings several
    times per voice and chunk. */
inline float round_half_away (float x) noexcept
{
    // From 2^23 on every float is a whole number already.
    if (! (std::fabs (x) < 8388608.0f))
        return x;
    float whole = (float) (std::int32_t) x; // towards zero, exact at these sizes
    const float part = x - whole;           // exact: the bits below the point
    if (part >= 0.5f)
        whole += 1.0f;
    else if (part <= -0.5f)
        whole -= 1.0f;
    return std::copysign (whole, x);
}

} // namespace tlvn
