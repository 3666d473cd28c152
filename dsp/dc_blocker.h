#pragma once

#include "dsp/recovery.h"

#include <cmath>

namespace tlvn
{

/** y = coefficient × previous y + (x − previous x). */
struct DcBlocker
{
    float coefficient = 0.995f;
    float last_in = 0.0f;
    float last_out = 0.0f;

    float process (float x) noexcept
    {
        last_out = coefficient * last_out + (x - last_in);
        last_in = x;
        return last_out;
    }

    void clear() noexcept { last_in = last_out = 0.0f; }

    /** False when a memory is not a number, infinite or absurdly large. */
    bool is_sane() const noexcept { return Recovery::is_sane (std::abs (last_in) + std::abs (last_out)); }
};

} // namespace tlvn
