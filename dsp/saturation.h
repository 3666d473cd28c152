#pragma once

namespace tlvn
{

/** The product's one saturation curve: a rational approximation of tanh, exact to a few parts in
    ten thousand inside ±3.647 and clipped to ±1 beyond, where the rational form would turn back. */
inline float saturate_tanh (float x) noexcept
{
    if (x >= 3.647f)
        return 1.0f;
    if (x <= -3.647f)
        return -1.0f;
    const float x2 = x * x;
    return x * (945.0f + 105.0f * x2 + x2 * x2) / (945.0f + 420.0f * x2 + 15.0f * x2 * x2);
}

} // namespace tlvn
