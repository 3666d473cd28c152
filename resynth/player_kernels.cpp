// The plain and the four-lane (SSE2) builds of the voices' table-read kernels.

#include "resynth/player_kernels.h"

#include <algorithm>
#include <cmath>

namespace tlvn::player_kernels_rows
{
/** The two rows of sinc weights around a read `frac` of the way between samples, and how far
    from the lower to the upper one the read lies. */
struct SincRows
{
    // Both point into the caller's weight table, which must outlive this struct.
    const float* lower;
    const float* upper;
    float blend;
};

inline SincRows sinc_rows (const float* weights, float frac) noexcept
{
    // A frac of 0.3 gives 76.8: rows 76 and 77 with a blend of 0.8. Should frac round up to 1, the
    // clamp holds the row at 255 and the blend becomes 1, so the read uses row 256, the table's
    // extra last one.
    const float between = frac * (float)PlayerKernels::sinc_phases;
    const int phase = std::clamp ((int)between, 0, PlayerKernels::sinc_phases - 1);
    const float* lower = weights + (size_t)phase * PlayerKernels::sinc_taps;
    return { lower, lower + PlayerKernels::sinc_taps, between - (float)phase };
}
} // namespace tlvn::player_kernels_rows

namespace tlvn::player_sse2
{
namespace player_kernels_detail
{
namespace
{

typedef float v4 __attribute__ ((vector_size (16)));
// Alignment 4 lets load4 take any float address; dereferencing a plain v4 pointer would require
// 16-byte alignment.
typedef float unaligned_v4 __attribute__ ((vector_size (16), aligned (4), may_alias));

inline v4 load4 (const float* p)
{
    return *reinterpret_cast<const unaligned_v4*> (p);
}

// Adds the lanes in pairs, an order unlike the scalar loop's, so results can differ in the last
// bits.
inline float sum4 (v4 v)
{
    return (v[0] + v[1]) + (v[2] + v[3]);
}

// The starting phase must lie in 0 … length, below length itself, and the ratio must not be
// negative, since only the upper end wraps. Each sample weights both sets at two neighbouring
// frames, blends the frames lane by lane, and sums the four lanes last.
void wavetable (const float* a, const float* b, int length, double* phase_io, double ratio, const float* gains_a,
                const float* gains_b, float* out, int n) noexcept
{
    double phase = *phase_io;
    const double table_length = (double)length;

    // Four samples per step share the horizontal sums: a transpose adds their lanes together.
    const auto weighted = [&] (int i) -> v4
    {
        // Truncation equals floor here because the phase is not negative.
        const int t = (int)phase;
        const float frac = (float)(phase - (double)t);
        const float* fa = a + 4 * t;
        const float* fb = b + 4 * t;
        const v4 ga = load4 (gains_a + 4 * i);
        const v4 gb = load4 (gains_b + 4 * i);
        const v4 s0 = load4 (fa) * ga + load4 (fb) * gb;
        // The next frame starts four floats on. At t = length − 1 this is the guard frame, so the
        // interpolation needs no wrap of its own.
        const v4 s1 = load4 (fa + 4) * ga + load4 (fb + 4) * gb;
        phase += ratio;
        // Subtracting whole table lengths copes with a ratio longer than the table: with length
        // 2048, a phase of 5000.5 becomes 904.5.
        if (phase >= table_length)
            phase -= table_length * std::floor (phase / table_length);
        return s0 + (s1 - s0) * frac;
    };
    int i = 0;
    for (; i + 3 < n; i += 4)
    {
        // Each call moves the captured phase on by one sample, so the four must run in this order,
        // as separate statements.
        const v4 d0 = weighted (i);
        const v4 d1 = weighted (i + 1);
        const v4 d2 = weighted (i + 2);
        const v4 d3 = weighted (i + 3);
        // p01 holds d0[0]+d0[2], d1[0]+d1[2], d0[1]+d0[3], d1[1]+d1[3], and p23 the same for d2
        // and d3. Adding their low and high halves leaves the full sums of d0, d1, d2 and d3 in
        // output order.
        const v4 p01 = __builtin_shufflevector (d0, d1, 0, 4, 1, 5) + __builtin_shufflevector (d0, d1, 2, 6, 3, 7);
        const v4 p23 = __builtin_shufflevector (d2, d3, 0, 4, 1, 5) + __builtin_shufflevector (d2, d3, 2, 6, 3, 7);
        const v4 sums = __builtin_shufflevector (p01, p23, 0, 1, 4, 5) + __builtin_shufflevector (p01, p23, 2, 3, 6, 7);
        *reinterpret_cast<unaligned_v4*> (out + i) = sums;
    }
    // With n = 10, two steps of four leave samples 8 and 9 for this loop, which carries on from
    // the same phase.
    for (; i < n; ++i)
        out[i] = sum4 (weighted (i));
    *phase_io = phase;
}

/** Four tables read at t + frac, one per lane. */
inline v4 read4 (const float* const* p, int t, float frac)
{
    // The tables are separate arrays here, not interleaved frames, so each lane is gathered from
    // its own pointer.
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
        // Several taps may name the same output sample, so results are added to out and the caller
        // supplies its starting contents. With a stride of 0, every tap loads the same four gains.
        const GrainTap tap = taps[j];
        v4 layers = read4 (tables, tap.t, tap.frac) * wl;
        if (both_sets)
            layers += read4 (tables + 4, tap.t, tap.frac) * wu;
        out[tap.index] += sum4 (layers * load4 (gains + gains_stride * tap.index)) * tap.weight;
    }
}

/** Where the sinc's taps of a read at t fall: `first` and the taps before the read wraps. */
inline int sinc_first (int t, int wrap_length, int& unwrapped) noexcept
{
    // The first of the 16 taps lies at t − 7. For t = 3 and a wrap length of 100 that is −4, moved
    // to 96, with 4 taps before the wrap; for t = 50 it is 43, and all 16 fit.
    int first = t - (PlayerKernels::sinc_taps / 2 - 1);
    if (first < 0)
        first += wrap_length;
    unwrapped = std::min (PlayerKernels::sinc_taps, wrap_length - first);
    return first;
}

void grain_taps_sinc (const float* const* tables, const float* set_weights, const float* gains, int gains_stride,
                      const GrainTap* taps, int count, const float* weights, int wrap_length, float* out) noexcept
{
    constexpr int n = PlayerKernels::sinc_taps;
    const float wl = set_weights[0];
    const float wu = set_weights[1];
    const bool both_sets = wu != 0.0f;
    for (int j = 0; j < count; ++j)
    {
        const GrainTap tap = taps[j];
        // One pair of rows serves all eight tables, since they are read at the same position.
        const auto [lower, upper, blend] = player_kernels_rows::sinc_rows (weights, tap.frac);
        int unwrapped = 0;
        int i = sinc_first (tap.t, wrap_length, unwrapped);
        v4 lo = { 0.0f, 0.0f, 0.0f, 0.0f };
        v4 hi = lo;
        for (int k = 0; k < n; ++k)
        {
            // Continuing the t = 3 case, taps 0 to 3 read samples 96 to 99, then the index drops
            // from 100 to 0 for the other twelve. When all taps fit, k never reaches unwrapped.
            // One wrap is enough as long as wrap_length is at least sinc_taps.
            if (k == unwrapped)
                i -= wrap_length;
            const float w = lower[k] + (upper[k] - lower[k]) * blend;
            lo += v4 { tables[0][i], tables[1][i], tables[2][i], tables[3][i] } * w;
            if (both_sets)
                hi += v4 { tables[4][i], tables[5][i], tables[6][i], tables[7][i] } * w;
            ++i;
        }
        // The set weights are applied once after the tap loop, not at every tap.
        const v4 layers = both_sets ? lo * wl + hi * wu : lo * wl;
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

// The same arithmetic as the vector wavetable(), but the layers are summed before the two frames
// are blended. The result is equal apart from rounding, so a change to either has to be made in
// both.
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

/** Adds the taps into `out`, each table read at a tap by `read (table, tap)`. */
template <typename Read>
void plain_add_taps (const float* const* tables, const float* set_weights, const float* gains, int gains_stride,
                     const GrainTap* taps, int count, float* out, Read read) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        const GrainTap& tap = taps[j];
        const float* g = gains + gains_stride * tap.index;
        float sum = 0.0f;
        for (int set = 0; set < 2; ++set)
        {
            const float weight = set_weights[set];
            // Skips whichever set has no weight, whereas the vector kernels always read the lower
            // set and test only the upper.
            if (weight == 0.0f)
                continue;
            for (int k = 0; k < 4; ++k)
                sum += read (tables[4 * set + k], tap) * g[k] * weight;
        }
        out[tap.index] += sum * tap.weight;
    }
}

void plain_grain_taps (const float* const* tables, const float* set_weights, const float* gains,
                       int gains_stride, const GrainTap* taps, int count, float* out) noexcept
{
    // Samples 2 and 6 with a frac of 0.25 give 3. The read at t + 1 has no wrap, so each table
    // must extend one sample past the last t.
    plain_add_taps (tables, set_weights, gains, gains_stride, taps, count, out,
                    [] (const float* x, const GrainTap& tap) { return x[tap.t] + (x[tap.t + 1] - x[tap.t]) * tap.frac; });
}

void plain_grain_taps_sinc (const float* const* tables, const float* set_weights, const float* gains,
                            int gains_stride, const GrainTap* taps, int count, const float* weights, int wrap_length,
                            float* out) noexcept
{
    constexpr int n = PlayerKernels::sinc_taps;
    plain_add_taps (tables, set_weights, gains, gains_stride, taps, count, out,
                    [&] (const float* x, const GrainTap& tap)
                    {
                        const auto [lower, upper, blend] = player_kernels_rows::sinc_rows (weights, tap.frac);
                        float v = 0.0f;
                        for (int m = 0; m < n; ++m)
                        {
                            int i = tap.t + m - (n / 2 - 1);
                            // Wraps each tap separately instead of splitting the run as
                            // sinc_first() does: for t = 3, m = 0 and a length of 100, −4 becomes
                            // 96, the same sample.
                            i += i < 0 ? wrap_length : (i >= wrap_length ? -wrap_length : 0);
                            v += (lower[m] + (upper[m] - lower[m]) * blend) * x[i];
                        }
                        return v;
                    });
}

} // namespace
} // namespace player_kernels_detail

const PlayerKernels& PlayerKernels::plain() noexcept
{
    // A function-local static, so the returned reference stays valid for callers that keep it.
    static const PlayerKernels kernels { player_kernels_detail::plain_wavetable, player_kernels_detail::plain_grain_taps,
                                                player_kernels_detail::plain_grain_taps_sinc, "plain" };
    return kernels;
}

const PlayerKernels& PlayerKernels::sse2() noexcept
{
    // Lists the kernels in the order of the struct's function pointers; best() hands out this same
    // object.
    static const PlayerKernels kernels { player_sse2::player_kernels_detail::wavetable, player_sse2::player_kernels_detail::grain_taps,
                                                player_sse2::player_kernels_detail::grain_taps_sinc, "SSE2" };
    return kernels;
}

} // namespace tlvn
