#pragma once

// The lane type of the baseline build of the grouped lowpass kernels (see ladder_lanes_body.h and
// simple_lanes_body.h for what each body needs of it): four floats of SSE2.

#include <emmintrin.h>

namespace tlvn
{
namespace lane_types
{

/** Four lanes of SSE2. */
struct sse2_lanes
{
    using V = __m128;
    static constexpr int lanes = 4;

    static V zero() noexcept { return _mm_setzero_ps(); }
    static V set1 (float x) noexcept { return _mm_set1_ps (x); }
    static V load (const float* p) noexcept { return _mm_load_ps (p); }
    static void store (float* p, V x) noexcept { _mm_store_ps (p, x); }
    static V loadu (const float* p) noexcept { return _mm_loadu_ps (p); }
    static void storeu (float* p, V x) noexcept { _mm_storeu_ps (p, x); }
    static void transpose (V (&r)[4]) noexcept { _MM_TRANSPOSE4_PS (r[0], r[1], r[2], r[3]); }
    static V add (V a, V b) noexcept { return _mm_add_ps (a, b); }
    static V sub (V a, V b) noexcept { return _mm_sub_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm_mul_ps (a, b); }
    static V div (V a, V b) noexcept { return _mm_div_ps (a, b); }
    // Not a number in b comes out as b, as std::clamp lets it through.
    static V min (V a, V b) noexcept { return _mm_min_ps (a, b); }
    static V max (V a, V b) noexcept { return _mm_max_ps (a, b); }
    static V abs (V x) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), x); }
    static V gt (V a, V b) noexcept { return _mm_cmpgt_ps (a, b); }
    static V le (V a, V b) noexcept { return _mm_cmple_ps (a, b); }
    static V bit_and (V a, V b) noexcept { return _mm_and_ps (a, b); }
    static V bit_or (V a, V b) noexcept { return _mm_or_ps (a, b); }
    static int movemask (V x) noexcept { return _mm_movemask_ps (x); }

    /** r where |x| < 3.647, else 1 with x's sign (a comparison that is false for not a number). */
    static V limit (V x, V r) noexcept
    {
        const V sign = _mm_and_ps (x, _mm_set1_ps (-0.0f));
        const V beyond = _mm_cmpge_ps (_mm_xor_ps (x, sign), _mm_set1_ps (3.647f));
        return _mm_or_ps (_mm_andnot_ps (beyond, r), _mm_and_ps (beyond, _mm_or_ps (sign, _mm_set1_ps (1.0f))));
    }
};

} // namespace lane_types
} // namespace tlvn
