#pragma once

#include "dsp/oversampling.h"
#include "dsp/recovery.h"

#include <array>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
    #define TLVN_HALF_BAND_LANES 1
#endif

namespace tlvn
{
namespace half_band_lanes
{

/** JUCE's rule for memories too small to matter: they become exactly 0, so they never decay
    into denormals. */
inline void snap (std::array<float, HalfBandStage::max_coefficients>& v, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        juce::dsp::util::snapToZero (v[(size_t) i]);
}

/** Whether a stage has the same design as another: the same coefficients up and down, bit for
    bit (the lanes of one register share them). */
inline bool same_design (const HalfBandStage& a, const HalfBandStage& b) noexcept
{
    // Word by word in line: the grouping asks this of every channel in every chunk, and the
    // few coefficients cost less to compare here than a call of memcmp.
    const auto same = [] (const float* x, const float* y, int count) {
        for (int i = 0; i < count; ++i)
        {
            std::uint32_t u, v;
            std::memcpy (&u, x + i, sizeof u);
            std::memcpy (&v, y + i, sizeof v);
            if (u != v)
                return false;
        }
        return true;
    };
    return &a == &b
           || (a.num_up == b.num_up && a.num_down == b.num_down && same (a.c_up.data(), b.c_up.data(), a.num_up)
               && same (a.c_down.data(), b.c_down.data(), a.num_down));
}

#if TLVN_HALF_BAND_LANES
/** One sample through a chain of allpass sections from..to in every lane: y = a x + v,
    v = x − a y, as HalfBandStage's own chain. */
inline __m128 chain (const __m128* c, __m128* v, int from, int to, __m128 x) noexcept
{
    for (int m = from; m < to; ++m)
    {
        const __m128 y = _mm_add_ps (_mm_mul_ps (c[m], x), v[m]);
        v[m] = _mm_sub_ps (x, _mm_mul_ps (c[m], y));
        x = y;
    }
    return x;
}

inline float lane (__m128 x, int i) noexcept
{
    alignas (16) float out[4];
    _mm_store_ps (out, x);
    return out[i];
}

/** Two stages of one design (two channels) in the four lanes of one register: a's direct path,
    b's direct path, a's delayed path, b's delayed path. The two paths run side by side, section
    by section; a direct path one section longer runs its last one after them in lanes 0 and 1. */
struct QuadLanes
{
    QuadLanes (const std::array<float, HalfBandStage::max_coefficients>& coefficients,
               const std::array<float, HalfBandStage::max_coefficients>& va,
               const std::array<float, HalfBandStage::max_coefficients>& vb, int count) noexcept
        : direct (count - count / 2)
        , delayed (count / 2)
    {
        for (int m = 0; m < delayed; ++m)
        {
            const auto d = (size_t) m, l = (size_t) (direct + m);
            c[m] = _mm_setr_ps (coefficients[d], coefficients[d], coefficients[l], coefficients[l]);
            v[m] = _mm_setr_ps (va[d], vb[d], va[l], vb[l]);
        }
        if (direct > delayed)
        {
            const auto d = (size_t) delayed;
            c[delayed] = _mm_set1_ps (coefficients[d]);
            v[delayed] = _mm_setr_ps (va[d], vb[d], 0.0f, 0.0f);
        }
    }

    /** Both paths of both stages from x = (a direct, b direct, a delayed, b delayed); the
        outputs in the same lanes. */
    __m128 run (__m128 x) noexcept
    {
        const __m128 paths = chain (c, v, 0, delayed, x);
        if (direct == delayed)
            return paths;
        const __m128 last = chain (c, v, delayed, direct, paths);
        return _mm_shuffle_ps (last, paths, _MM_SHUFFLE (3, 2, 1, 0)); // lanes 0, 1 of last; 2, 3 of paths
    }

    /** The memories back into the two stages, snapped as each stage alone snaps them. */
    void store (std::array<float, HalfBandStage::max_coefficients>& va,
                std::array<float, HalfBandStage::max_coefficients>& vb) const noexcept
    {
        for (int m = 0; m < delayed; ++m)
        {
            alignas (16) float lanes[4];
            _mm_store_ps (lanes, v[m]);
            va[(size_t) m] = lanes[0];
            vb[(size_t) m] = lanes[1];
            va[(size_t) (direct + m)] = lanes[2];
            vb[(size_t) (direct + m)] = lanes[3];
        }
        if (direct > delayed)
        {
            va[(size_t) delayed] = lane (v[delayed], 0);
            vb[(size_t) delayed] = lane (v[delayed], 1);
        }
        snap (va, direct + delayed);
        snap (vb, direct + delayed);
    }

    const int direct, delayed;
    __m128 c[HalfBandStage::max_coefficients];
    __m128 v[HalfBandStage::max_coefficients];
};

/** Whether two oversamplers (two channels) are single 2x stages of their own and of one design,
    which `through_2x` runs. */
inline bool single_2x_pair (const OverSampler& a, const OverSampler& b) noexcept
{
    return a.exponent == 1 && OverSampler::runs_as_pair (a, b);
}

/** Two channels through their 2x stages, one host sample at a time: `feed (i)` gives the pair
    (a, b, 0, 0) entering at sample i; both are upsampled together, `inner` processes the even
    and then the odd oversampled pair (given and returned in lanes 0 and 1, lanes 2 and 3 zero),
    and the results are decimated together into out_a[i] and out_b[i]. The same samples as
    `HalfBandStage::up_pair`, `inner` over the whole upsampled piece and `down_pair`, since every
    lane runs the same steps in the same order; interleaved, the three chains keep each other's
    waits filled, each sample's feed and upsampling placed before the inner steps of the sample
    before it. Returns whether every sample of a (bit 0) and of b (bit 1) came out within
    Recovery's limit. n is at most dsp_chunk. */
template <typename Feed, typename Inner>
int through_2x (OverSampler& a, OverSampler& b, float* out_a, float* out_b, int n, Feed&& feed, Inner&& inner) noexcept
{
    auto& sa = a.cascade->stages[0];
    auto& sb = b.cascade->stages[0];
    QuadLanes up (sa.c_up, sa.v_up, sb.v_up, sa.num_up);
    QuadLanes down (sa.c_down, sa.v_down, sb.v_down, sa.num_down);
    __m128 d = _mm_setr_ps (sa.delay, sb.delay, 0.0f, 0.0f);
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 zero = _mm_setzero_ps();
    const __m128 most = _mm_set1_ps (Recovery::max_level), sign = _mm_set1_ps (-0.0f);
    __m128 sane = _mm_cmpeq_ps (zero, zero);
    const auto upsampled = [&] (int i) {
        const __m128 x = feed (i);
        return up.run (_mm_movelh_ps (x, x)); // a even, b even, a odd, b odd
    };
    __m128 next = n > 0 ? upsampled (0) : zero;
    for (int i = 0; i < n; ++i)
    {
        const __m128 ups = next;
        if (i + 1 < n)
            next = upsampled (i + 1);
        const __m128 even = inner (_mm_movelh_ps (ups, zero));
        const __m128 odd = inner (_mm_movehl_ps (zero, ups));
        const __m128 paths = down.run (_mm_movelh_ps (even, odd)); // a direct, b direct, a delayed, b delayed
        const __m128 y = _mm_mul_ps (_mm_add_ps (d, paths), half);
        sane = _mm_and_ps (sane, _mm_cmple_ps (_mm_andnot_ps (sign, y), most));
        out_a[i] = _mm_cvtss_f32 (y);
        out_b[i] = lane (y, 1);
        d = _mm_movehl_ps (paths, paths);
    }
    sa.delay = lane (d, 0);
    sb.delay = lane (d, 1);
    up.store (sa.v_up, sb.v_up);
    down.store (sa.v_down, sb.v_down);
    return _mm_movemask_ps (sane) & 3;
}

#endif

} // namespace half_band_lanes
} // namespace tlvn
