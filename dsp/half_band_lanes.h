#pragma once

#include "dsp/oversampling.h"

#include <array>
#include <utility>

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

/** Whether a stage has the same design as another: the same coefficients up and down. */
inline bool same_design (const HalfBandStage& a, const HalfBandStage& b) noexcept
{
    return a.num_up == b.num_up && a.num_down == b.num_down && a.c_up == b.c_up && a.c_down == b.c_down;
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

/** Whether two oversamplers (two channels) are single 2x stages of their own, which
    `through_2x` runs. */
inline bool single_2x_pair (const OverSampler& a, const OverSampler& b) noexcept
{
    return a.exponent == 1 && b.exponent == 1 && a.cascade != nullptr && b.cascade != nullptr && a.cascade != b.cascade;
}

/** Two channels through their 2x stages, one host sample at a time: `feed (i)` gives the pair
    (a, b, 0, 0) entering at sample i; both are upsampled together, `inner` processes the even
    and then the odd oversampled pair (given and returned in lanes 0 and 1, lanes 2 and 3 zero),
    and the results are decimated together into out_a[i] and out_b[i]. The same samples as
    `HalfBandStage::up_pair`, `inner` over the whole upsampled piece and `down_pair`, since every
    lane runs the same steps in the same order; interleaved, the three chains keep each other's
    waits filled. n is at most dsp_chunk. */
template <typename Feed, typename Inner>
void through_2x (OverSampler& a, OverSampler& b, float* out_a, float* out_b, int n, Feed&& feed, Inner&& inner) noexcept
{
    auto& sa = a.cascade->stages[0];
    auto& sb = b.cascade->stages[0];
    QuadLanes up (sa.c_up, sa.v_up, sb.v_up, sa.num_up);
    QuadLanes down (sa.c_down, sa.v_down, sb.v_down, sa.num_down);
    __m128 d = _mm_setr_ps (sa.delay, sb.delay, 0.0f, 0.0f);
    const __m128 half = _mm_set1_ps (0.5f);
    const __m128 zero = _mm_setzero_ps();
    for (int i = 0; i < n; ++i)
    {
        const __m128 x = feed (i);
        const __m128 ups = up.run (_mm_movelh_ps (x, x)); // a even, b even, a odd, b odd
        const __m128 even = inner (_mm_movelh_ps (ups, zero));
        const __m128 odd = inner (_mm_movehl_ps (zero, ups));
        const __m128 paths = down.run (_mm_movelh_ps (even, odd)); // a direct, b direct, a delayed, b delayed
        const __m128 y = _mm_mul_ps (_mm_add_ps (d, paths), half);
        out_a[i] = _mm_cvtss_f32 (y);
        out_b[i] = lane (y, 1);
        d = _mm_movehl_ps (paths, paths);
    }
    sa.delay = lane (d, 0);
    sb.delay = lane (d, 1);
    up.store (sa.v_up, sb.v_up);
    down.store (sa.v_down, sb.v_down);
}

/** Whether `count` oversamplers (channels) are single 2x stages of their own and all of one
    design, which `through_2x_quads` runs. */
inline bool single_2x_all (OverSampler* const* os, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        if (os[i]->exponent != 1 || os[i]->cascade == nullptr
            || ! same_design (os[i]->cascade->stages[0], os[0]->cascade->stages[0]))
            return false;
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (os[i]->cascade == os[j]->cascade)
                return false;
    return true;
}

template <typename F, size_t... I>
auto quad_lanes_for (F&& f, std::index_sequence<I...>) noexcept
{
    return std::array<QuadLanes, sizeof...(I)> { f ((int) I)... };
}

/** `through_2x` for Q groups of four channels (two pairs each, laid out as `through_2x` lays
    out its pair): group q's channels 4q..4q+3 enter as `feed (q, i)`, its even and odd
    oversampled samples go through `inner (q, x)` in the same four lanes, and out[c][i] receives
    channel c. Every lane runs the steps of its stage alone in the same order, so each channel
    gets its own samples to the last bit; with more groups their chains overlap. All stages
    share one design (see `single_2x_all`). n is at most dsp_chunk. */
template <int Q, typename Feed, typename Inner>
void through_2x_quads (OverSampler* const* os, float* const* out, int n, Feed&& feed, Inner&& inner) noexcept
{
    constexpr int pairs = 2 * Q;
    constexpr auto pair_count = (size_t) pairs;
    const auto stage = [os] (int c) -> HalfBandStage& { return os[c]->cascade->stages[0]; };
    const auto& design = stage (0);
    auto up = quad_lanes_for (
        [&] (int p) { return QuadLanes (design.c_up, stage (2 * p).v_up, stage (2 * p + 1).v_up, design.num_up); },
        std::make_index_sequence<pair_count>());
    auto down = quad_lanes_for (
        [&] (int p) { return QuadLanes (design.c_down, stage (2 * p).v_down, stage (2 * p + 1).v_down, design.num_down); },
        std::make_index_sequence<pair_count>());
    __m128 d[pair_count];
    for (int p = 0; p < pairs; ++p)
        d[p] = _mm_setr_ps (stage (2 * p).delay, stage (2 * p + 1).delay, 0.0f, 0.0f);
    const __m128 half = _mm_set1_ps (0.5f);
    for (int i = 0; i < n; ++i)
    {
        for (int q = 0; q < Q; ++q)
        {
            const __m128 x = feed (q, i); // channels 4q .. 4q + 3
            const __m128 ups_a = up[(size_t) (2 * q)].run (_mm_movelh_ps (x, x)); // 0 even, 1 even, 0 odd, 1 odd
            const __m128 ups_b = up[(size_t) (2 * q + 1)].run (_mm_movehl_ps (x, x)); // the same for 2 and 3
            const __m128 even = inner (q, _mm_movelh_ps (ups_a, ups_b));
            const __m128 odd = inner (q, _mm_movehl_ps (ups_b, ups_a));
            const __m128 paths_a = down[(size_t) (2 * q)].run (_mm_movelh_ps (even, odd));
            const __m128 paths_b = down[(size_t) (2 * q + 1)].run (_mm_movehl_ps (odd, even));
            alignas (16) float ya[4], yb[4];
            _mm_store_ps (ya, _mm_mul_ps (_mm_add_ps (d[2 * q], paths_a), half));
            _mm_store_ps (yb, _mm_mul_ps (_mm_add_ps (d[2 * q + 1], paths_b), half));
            out[4 * q][i] = ya[0];
            out[4 * q + 1][i] = ya[1];
            out[4 * q + 2][i] = yb[0];
            out[4 * q + 3][i] = yb[1];
            d[2 * q] = _mm_movehl_ps (paths_a, paths_a);
            d[2 * q + 1] = _mm_movehl_ps (paths_b, paths_b);
        }
    }
    for (int p = 0; p < pairs; ++p)
    {
        stage (2 * p).delay = lane (d[p], 0);
        stage (2 * p + 1).delay = lane (d[p], 1);
        up[(size_t) p].store (stage (2 * p).v_up, stage (2 * p + 1).v_up);
        down[(size_t) p].store (stage (2 * p).v_down, stage (2 * p + 1).v_down);
    }
}
#endif

} // namespace half_band_lanes
} // namespace tlvn
