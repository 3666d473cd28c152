/*
 * Smears the top bit of v - 1 downwards, then adds one: 5 gives 8.
 */
#include "dsp/ring_line.h"

#include <algorithm>

namespace tlvn
{

int next_power_of_two (int v) noexcept
{
    unsigned n = (unsigned) std::max (v, 1) - 1u;
    n |= n >> 1;
    n |= n >> 2;
    n |= n >> 4;
    n |= n >> 8;
    n |= n >> 16;
    return (int) (n + 1u);
}

} // namespace tlvn
