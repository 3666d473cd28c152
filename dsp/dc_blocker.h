#pragma once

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
};

} // namespace tlvn
