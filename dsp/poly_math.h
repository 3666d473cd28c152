#pragma once

#include <cmath>

namespace tlvn
{

/** Cheap periodic functions shared by oscillators, diffusers, the comb filter and the crusher.
    Phases and angles are in turns (cycles), so 1 is a full circle. */
namespace PolyMath
{

/** x − trunc(x). */
inline float frac (float x) noexcept
{
    return x - std::trunc (x);
}

/** The polynomial cosine of q turns, h = (frac(|q|) − 0.5)²: 0.9975 at 0, −0.9975 at 0.5. */
inline float cos_turns (float q) noexcept
{
    const float t = frac (std::abs (q)) - 0.5f;
    const float h = t * t;
    return 19.45375f * h - 59.87f * h * h + 55.9f * h * h * h - 0.9975f;
}

/** The polynomial sine of p turns: the cosine a quarter turn later. About 0.9975 at 0.25,
    −0.9975 at 0.75, about 0 at 0 and 0.5. */
inline float sin_turns (float p) noexcept
{
    return cos_turns (p - 0.25f);
}

/** The angle of the point (t, w) in turns, in [0, 1): a polynomial arctangent of min/max,
    folded into the right octant. (0, 0) gives 0. */
inline float angle_turns (float t, float w) noexcept
{
    const float o = std::abs (w);
    const float p = std::abs (t);
    const float big = o > p ? o : p;
    if (big == 0.0f)
        return 0.0f;

    const float r = (o > p ? p : o) / big;
    const float r2 = r * r;
    const float e = r * 0.15915494f * (1.0f - 0.32762277f * r2 + 0.15931422f * r2 * r2 - 0.046496473f * r2 * r2 * r2);

    float a = o > p ? 0.25f - e : e;
    if (t < 0.0f)
        a = 0.5f - a;
    return w < 0.0f ? 1.0f - a : a;
}

} // namespace PolyMath

} // namespace tlvn
