#pragma once

// The body of the grouped saw kernel, written once over a lane type T and built by each file that
// includes it with its own instruction set (after the SSE2 or AVX intrinsics header; the four
// SSE2 lanes here serve both builds): T gives V (one register of T::lanes floats), set1, load and
// store (aligned), add, sub, mul, the ordered comparisons ge and lt, and_, andnot, or_, any (a
// mask has a lane set), `truncate (x, indices)` (x truncated toward zero, as ints into indices
// and back as floats) and `gather (tables, indices, next)` (each lane's table at its index, and
// at the point after it into next). Everything here has internal linkage, so each build's code
// stays its own: a symbol shared by both files could hand one file's instructions to the other.

#include "dsp/wave_lanes.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace tlvn
{
namespace wave_lanes
{
namespace
{

/** What lanes without a pair read: a table of silence. */
inline constexpr float silent_table[table_points] {};

/** Samples one pass of the kernel covers: a chunk. */
inline constexpr int max_piece = 32;

/** Four lanes of SSE2 (VEX-coded in the AVX build, with the same results). Each build names its
    own by a tag of its own, which every function made of them carries. */
template <typename Build>
struct quad_lanes
{
    using V = __m128;
    static constexpr int lanes = 4;

    static V set1 (float x) noexcept { return _mm_set1_ps (x); }
    static V load (const float* p) noexcept { return _mm_load_ps (p); }
    static void store (float* p, V x) noexcept { _mm_store_ps (p, x); }
    static V add (V a, V b) noexcept { return _mm_add_ps (a, b); }
    static V sub (V a, V b) noexcept { return _mm_sub_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm_mul_ps (a, b); }
    static V ge (V a, V b) noexcept { return _mm_cmpge_ps (a, b); }
    static V lt (V a, V b) noexcept { return _mm_cmplt_ps (a, b); }
    static V and_ (V a, V b) noexcept { return _mm_and_ps (a, b); }
    static V andnot (V a, V b) noexcept { return _mm_andnot_ps (a, b); }
    static V or_ (V a, V b) noexcept { return _mm_or_ps (a, b); }
    static bool any (V mask) noexcept { return _mm_movemask_ps (mask) != 0; }

    static V truncate (V x, int* indices) noexcept
    {
        const __m128i whole = _mm_cvttps_epi32 (x);
        _mm_store_si128 (reinterpret_cast<__m128i*> (indices), whole);
        return _mm_cvtepi32_ps (whole);
    }

    /** Lanes 0..3: each lane's point and the one after it, read as one pair of floats. */
    static V gather (const float* const* tables, const int* indices, V& next) noexcept
    {
        const auto pair = [&] (int l) {
            return _mm_castsi128_ps (_mm_loadl_epi64 (reinterpret_cast<const __m128i*> (tables[l] + indices[l])));
        };
        const __m128 low = _mm_unpacklo_ps (pair (0), pair (1));  // here 0, here 1, next 0, next 1
        const __m128 high = _mm_unpacklo_ps (pair (2), pair (3)); // here 2, here 3, next 2, next 3
        next = _mm_movehl_ps (high, low);
        return _mm_movelh_ps (low, high);
    }
};

/** Adds the tile's samples (sample-major: row i holds every lane's sample i) of the first `used`
    lanes into their pairs' buffers, four samples and four lanes at a time through a transpose.
    For each sample the lanes add in order, so pairs sharing a buffer add as their calls would. */
template <typename T>
void add_tile (const SawPair* pairs, int used, const float* tile, int start, int length) noexcept
{
    constexpr int L = T::lanes;
    const int whole = length & ~3;
    for (int i = 0; i < whole; i += 4)
    {
        for (int quad = 0; quad * 4 < used; ++quad)
        {
            const float* row = tile + (std::size_t) i * L + (std::size_t) quad * 4;
            __m128 c0 = _mm_load_ps (row);
            __m128 c1 = _mm_load_ps (row + L);
            __m128 c2 = _mm_load_ps (row + 2 * L);
            __m128 c3 = _mm_load_ps (row + 3 * L);
            _MM_TRANSPOSE4_PS (c0, c1, c2, c3);
            const __m128 lanes[4] { c0, c1, c2, c3 };
            for (int l = 0; l < 4 && quad * 4 + l < used; ++l)
            {
                const SawPair& p = pairs[quad * 4 + l];
                float* a = p.out_a + start + i;
                float* b = p.out_b + start + i;
                _mm_storeu_ps (a, _mm_add_ps (_mm_loadu_ps (a), _mm_mul_ps (_mm_set1_ps (p.level_a), lanes[l])));
                _mm_storeu_ps (b, _mm_add_ps (_mm_loadu_ps (b), _mm_mul_ps (_mm_set1_ps (p.level_b), lanes[l])));
            }
        }
    }
    for (int i = whole; i < length; ++i)
        for (int l = 0; l < used; ++l)
        {
            const SawPair& p = pairs[l];
            const float v = tile[(std::size_t) i * L + (std::size_t) l];
            p.out_a[start + i] += p.level_a * v;
            p.out_b[start + i] += p.level_b * v;
        }
}

/** Up to T::lanes pairs over samples start .. start + length (at most a piece). Each lane runs
    `process_pair`'s loop: the read at the phase (already within 0..1, so its limit changes
    nothing), the linear interpolation of the table as the lookup table does it, and the phase
    step with its wraps. */
template <typename T>
void run_group (const SawPair* pairs, int used, int start, int length) noexcept
{
    using V = typename T::V;
    constexpr int L = T::lanes;
    constexpr auto lanes = (std::size_t) L;

    alignas (32) float phases[lanes];
    alignas (32) float incs[lanes];
    const float* tables[lanes];
    for (int l = 0; l < L; ++l)
    {
        const bool real = l < used;
        phases[l] = real ? *pairs[l].phase : 0.0f;
        incs[l] = real ? pairs[l].inc : 0.0f;
        tables[l] = real ? pairs[l].table : silent_table;
    }

    // The lookup table's scale from 0..1 to its points; its offset, -0, adds nothing.
    const V scale = T::set1 ((float) (table_points - 2));
    const V one = T::set1 (1.0f);
    const V two = T::set1 (2.0f);
    const V zero = T::set1 (0.0f);
    const V inc = T::load (incs);
    V phase = T::load (phases);

    alignas (32) float tile[(std::size_t) max_piece * lanes];
    alignas (32) int indices[lanes];
    for (int i = 0; i < length; ++i)
    {
        const V index = T::mul (phase, scale);
        const V whole = T::truncate (index, indices);
        const V fraction = T::sub (index, whole);
        V next;
        const V here = T::gather (tables, indices, next);
        T::store (tile + (std::size_t) i * L, T::add (here, T::mul (fraction, T::sub (next, here))));

        // The step, its wrap and the check that the phase stays within 0..1 (not a number and
        // what lies outside becoming 0), each mask taken from the stepped phase p itself, so
        // the next sample waits on one comparison and a select: p − 1, where p >= 1, is at
        // least 0, and below 1 exactly where p < 2; p below 1 is kept where it is at least 0.
        phase = T::add (phase, inc);
        const V wrapped = T::ge (phase, one);
        if (T::any (T::andnot (T::lt (phase, two), wrapped)))
        {
            // A step of a whole cycle or more: rare, so lane by lane.
            phase = T::or_ (T::and_ (wrapped, T::sub (phase, one)), T::andnot (wrapped, phase));
            T::store (phases, phase);
            for (int l = 0; l < L; ++l)
                if (phases[l] >= 1.0f)
                    phases[l] -= std::floor (phases[l]);
            phase = T::load (phases);
            phase = T::and_ (T::and_ (T::ge (phase, zero), T::lt (phase, one)), phase);
        }
        else
            phase = T::or_ (T::and_ (wrapped, T::sub (phase, one)), T::andnot (wrapped, T::and_ (T::ge (phase, zero), phase)));
    }

    T::store (phases, phase);
    for (int l = 0; l < used; ++l)
        *pairs[l].phase = phases[l];

    add_tile<T> (pairs, used, tile, start, length);
}

/** Groups of T's lanes; what is left of them, when it fits, in Narrow's (fewer idle lanes). */
template <typename T, typename Narrow>
void run (const SawPair* pairs, int count, int n) noexcept
{
    for (int start = 0; start < n; start += max_piece)
    {
        const int length = std::min (max_piece, n - start);
        for (int first = 0; first < count;)
        {
            const int left = count - first;
            if (left <= Narrow::lanes)
            {
                run_group<Narrow> (pairs + first, left, start, length);
                break;
            }
            run_group<T> (pairs + first, std::min (T::lanes, left), start, length);
            first += T::lanes;
        }
    }
}

} // namespace
} // namespace wave_lanes
} // namespace tlvn
