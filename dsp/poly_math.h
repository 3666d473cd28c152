#pragma once

#include <cmath>
#include <initializer_list>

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

/** Two chains of four second-order allpass sections whose outputs stay 90 degrees apart over
    most of the audio band: t (chain A, one sample late) and w (chain B) form the analytic pair of
    the input, so hypot(t, w) is its envelope and angle_turns(t, w) its phase. */
struct QuadratureNetwork
{
    struct Section
    {
        float a = 0.0f;
        float x1 = 0.0f, x2 = 0.0f; // last two inputs
        float y1 = 0.0f, y2 = 0.0f; // last two outputs

        float process (float x) noexcept
        {
            const float y = a * (x + y2) - x2;
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            return y;
        }
    };

    Section chain_a[4] { { 0.4794009f }, { 0.8762185f }, { 0.97659755f }, { 0.9974992f } };
    Section chain_b[4] { { 0.1617585f }, { 0.7330289f }, { 0.94534963f }, { 0.99059916f } };
    float a_delayed = 0.0f; // chain A's previous output

    /** Feeds one sample; t and w receive the pair. */
    void process (float x, float& t, float& w) noexcept
    {
        float a = x;
        float b = x;
        for (auto& s : chain_a)
            a = s.process (a);
        for (auto& s : chain_b)
            b = s.process (b);
        t = a_delayed;
        a_delayed = a;
        w = b;
    }

    void clear() noexcept
    {
        for (auto* chain : { chain_a, chain_b })
            for (int i = 0; i < 4; ++i)
                chain[i].x1 = chain[i].x2 = chain[i].y1 = chain[i].y2 = 0.0f;
        a_delayed = 0.0f;
    }
};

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
};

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
