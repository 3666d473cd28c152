// The AVX builds of the grouped kernels: eight lanes (and for the saw kernel four for what is
// left of a group). The build gives this file (and only this one of them) AVX code, without fused
// multiply-adds, so every lane rounds as the scalar code does; nothing in it runs unless the
// processor has AVX (see the choice in lane_kernels.cpp).

#include "dsp/ladder_lanes.h"
#include "dsp/simple_lanes.h"
#include "dsp/wave_lanes.h"

#if defined(__AVX__)
    #include <cstdint>
    #include <cstring>
    #include <immintrin.h>
    #include "dsp/avx_lanes.h"
    #include "dsp/ladder_lanes_body.h"
    #include "dsp/simple_lanes_body.h"
    #include "dsp/wave_lanes_body.h"
    #include "dsp/lane_builds_body.h"
#endif

namespace tlvn
{

#if defined(__AVX__)
namespace wave_lanes
{
/** This file's tag: every function made of its four lanes says by its name that it needs AVX. */
struct avx_build_tag
{
};
/** Four lanes, for what is left of a group. */
using avx_quad_lanes = quad_lanes<avx_build_tag>;

/** Eight lanes of AVX. */
struct avx_lanes
{
    using V = __m256;
    static constexpr int lanes = 8;

    static V set1 (float x) noexcept { return _mm256_set1_ps (x); }
    static V load (const float* p) noexcept { return _mm256_load_ps (p); }
    static void store (float* p, V x) noexcept { _mm256_store_ps (p, x); }
    static V add (V a, V b) noexcept { return _mm256_add_ps (a, b); }
    static V sub (V a, V b) noexcept { return _mm256_sub_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm256_mul_ps (a, b); }
    static V ge (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GE_OQ); }
    static V lt (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LT_OQ); }
    static V and_ (V a, V b) noexcept { return _mm256_and_ps (a, b); }
    static V andnot (V a, V b) noexcept { return _mm256_andnot_ps (a, b); }
    static V or_ (V a, V b) noexcept { return _mm256_or_ps (a, b); }
    static bool any (V mask) noexcept { return _mm256_movemask_ps (mask) != 0; }

    static V truncate (V x, int* indices) noexcept
    {
        const __m256i whole = _mm256_cvttps_epi32 (x);
        _mm256_store_si256 (reinterpret_cast<__m256i*> (indices), whole);
        return _mm256_cvtepi32_ps (whole);
    }

    /** Each lane's point and the one after it as one broadcast pair of floats (a load alone),
        four of them blended into each of two registers and the two shuffled apart: the lane
        shuffles, which one port alone runs, were what the saw waited on. The indices come out
        two at a time, a whole 64 bits each. */
    static V gather (const float* const* tables, const int* indices, V& next) noexcept
    {
        int at[8];
        for (int half = 0; half < 4; ++half)
        {
            std::uint64_t two;
            std::memcpy (&two, indices + 2 * half, sizeof (two));
            at[2 * half] = (int) (std::uint32_t) two;
            at[2 * half + 1] = (int) (std::uint32_t) (two >> 32);
        }
        // A float's address need not suit a double: the pair is copied out (still one broadcast
        // load in the code) rather than read through a double pointer.
        const auto pair = [&] (int l) {
            double two_points;
            std::memcpy (&two_points, tables[l] + at[l], sizeof (two_points));
            return _mm256_castpd_ps (_mm256_set1_pd (two_points));
        };
        // Lanes 0, 1, 4, 5 in a's pairs of floats, 2, 3, 6, 7 in b's: here, next, here, next.
        const V a = _mm256_blend_ps (_mm256_blend_ps (pair (0), pair (1), 0x0c), _mm256_blend_ps (pair (4), pair (5), 0xc0),
                                     0xf0);
        const V b = _mm256_blend_ps (_mm256_blend_ps (pair (2), pair (3), 0x0c), _mm256_blend_ps (pair (6), pair (7), 0xc0),
                                     0xf0);
        next = _mm256_shuffle_ps (a, b, _MM_SHUFFLE (3, 1, 3, 1));
        return _mm256_shuffle_ps (a, b, _MM_SHUFFLE (2, 0, 2, 0));
    }
};
} // namespace wave_lanes

namespace lane_kernels
{
using Avx = BuildsOver<"AVX", lane_types::avx_lanes, wave_lanes::avx_lanes, wave_lanes::avx_quad_lanes>;

const ladder_lanes::Kernels* ladder_avx() noexcept { return &Avx::ladder; }
const simple_lanes::Kernels* simple_avx() noexcept { return &Avx::simple; }
const wave_lanes::Kernels* wave_avx() noexcept { return &Avx::wave; }
} // namespace lane_kernels
#else
namespace lane_kernels
{
const ladder_lanes::Kernels* ladder_avx() noexcept { return nullptr; }
const simple_lanes::Kernels* simple_avx() noexcept { return nullptr; }
const wave_lanes::Kernels* wave_avx() noexcept { return nullptr; }
} // namespace lane_kernels
#endif

} // namespace tlvn
