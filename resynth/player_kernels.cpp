// The plain and the four-lane (SSE2) builds of the voices' table-read kernels.

#include "resynth/player_kernels.h"

#include <cmath>

namespace tlvn::player_sse2
{
namespace player_kernels_detail
{
namespace
{

typedef float v4 __attribute__ ((vector_size (16)));
typedef float unaligned_v4 __attribute__ ((vector_size (16), aligned (4), may_alias));

inline v4 load4 (const float* p)
{
    return *reinterpret_cast<const unaligned_v4*> (p);
}

inline float sum4 (v4 v)
{
    return (v[0] + v[1]) + (v[2] + v[3]);
}

void wavetable (const float* a, const float* b, int length, double* phase_io, double ratio, const float* gains_a,
                const float* gains_b, float* out, int n) noexcept
{
    double phase = *phase_io;
    const double table_length = (double)length;

    // Four samples per step share the horizontal sums: a transpose adds their lanes together.
    const auto weighted = [&] (int i) -> v4
    {
        const int t = (int)phase;
        const float frac = (float)(phase - (double)t);
        const float* fa = a + 4 * t;
        const float* fb = b + 4 * t;
        const v4 ga = load4 (gains_a + 4 * i);
        const v4 gb = load4 (gains_b + 4 * i);
        const v4 s0 = load4 (fa) * ga + load4 (fb) * gb;
        const v4 s1 = load4 (fa + 4) * ga + load4 (fb + 4) * gb;
        phase += ratio;
        if (phase >= table_length)
            phase -= table_length * std::floor (phase / table_length);
        return s0 + (s1 - s0) * frac;
    };
    int i = 0;
    for (; i + 3 < n; i += 4)
    {
        const v4 d0 = weighted (i);
        const v4 d1 = weighted (i + 1);
        const v4 d2 = weighted (i + 2);
        const v4 d3 = weighted (i + 3);
        const v4 p01 = __builtin_shufflevector (d0, d1, 0, 4, 1, 5) + __builtin_shufflevector (d0, d1, 2, 6, 3, 7);
        const v4 p23 = __builtin_shufflevector (d2, d3, 0, 4, 1, 5) + __builtin_shufflevector (d2, d3, 2, 6, 3, 7);
        const v4 sums = __builtin_shufflevector (p01, p23, 0, 1, 4, 5) + __builtin_shufflevector (p01, p23, 2, 3, 6, 7);
        *reinterpret_cast<unaligned_v4*> (out + i) = sums;
    }
    for (; i < n; ++i)
        out[i] = sum4 (weighted (i));
    *phase_io = phase;
}

/** Four tables read at t + frac, one per lane. */
inline v4 read4 (const float* const* p, int t, float frac)
{
    const v4 x0 = { p[0][t], p[1][t], p[2][t], p[3][t] };
    const v4 x1 = { p[0][t + 1], p[1][t + 1], p[2][t + 1], p[3][t + 1] };
    return x0 + (x1 - x0) * frac;
}

void grain_taps (const float* const* tables, const float* set_weights, const float* gains, int gains_stride,
                 const GrainTap* taps, int count, float* out) noexcept
{
    const float wl = set_weights[0];
    const float wu = set_weights[1];

    // With the detail position on one set, the other's reads are skipped: half the loads.
    const bool both_sets = wu != 0.0f;
    for (int j = 0; j < count; ++j)
    {
        const GrainTap tap = taps[j];
        v4 layers = read4 (tables, tap.t, tap.frac) * wl;
        if (both_sets)
            layers += read4 (tables + 4, tap.t, tap.frac) * wu;
        out[tap.index] += sum4 (layers * load4 (gains + gains_stride * tap.index)) * tap.weight;
    }
}

} // namespace
} // namespace player_kernels_detail
} // namespace tlvn::player_sse2

namespace tlvn
{

namespace player_kernels_detail
{
namespace
{

void plain_wavetable (const float* a, const float* b, int length, double* phase_io, double ratio,
                      const float* gains_a, const float* gains_b, float* out, int n) noexcept
{
    double phase = *phase_io;
    for (int i = 0; i < n; ++i)
    {
        const int t = (int)phase;
        const float frac = (float)(phase - (double)t);
        const float* a0 = a + 4 * t;
        const float* b0 = b + 4 * t;
        const float* ga = gains_a + 4 * i;
        const float* gb = gains_b + 4 * i;

        float s0 = 0.0f;
        float s1 = 0.0f;
        for (int k = 0; k < 4; ++k)
        {
            s0 += a0[k] * ga[k] + b0[k] * gb[k];
            s1 += a0[4 + k] * ga[k] + b0[4 + k] * gb[k];
        }
        out[i] = s0 + (s1 - s0) * frac;

        phase += ratio;
        if (phase >= (double)length)
            phase -= (double)length * std::floor (phase / (double)length);
    }
    *phase_io = phase;
}

void plain_grain_taps (const float* const* tables, const float* set_weights, const float* gains,
                       int gains_stride, const GrainTap* taps, int count, float* out) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        const GrainTap& tap = taps[j];
        const float* g = gains + gains_stride * tap.index;
        float sum = 0.0f;
        for (int set = 0; set < 2; ++set)
        {
            const float weight = set_weights[set];
            if (weight == 0.0f)
                continue;
            for (int k = 0; k < 4; ++k)
            {
                const float* x = tables[4 * set + k];
                const float v = x[tap.t] + (x[tap.t + 1] - x[tap.t]) * tap.frac;
                sum += v * g[k] * weight;
            }
        }
        out[tap.index] += sum * tap.weight;
    }
}

} // namespace
} // namespace player_kernels_detail

const PlayerKernels& PlayerKernels::plain() noexcept
{
    static const PlayerKernels kernels { player_kernels_detail::plain_wavetable, player_kernels_detail::plain_grain_taps, "plain" };
    return kernels;
}

const PlayerKernels& PlayerKernels::sse2() noexcept
{
    static const PlayerKernels kernels { player_sse2::player_kernels_detail::wavetable, player_sse2::player_kernels_detail::grain_taps, "SSE2" };
    return kernels;
}

} // namespace tlvn
