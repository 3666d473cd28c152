/*
 * Wraps AVX intrinsics as stateless static functions over one vector type and its lane count.
 * Values come in through a load or set1, pass through arithmetic that treats each lane on its own,
 * and leave through a store; only transpose moves values between lanes. Comparisons yield lanes of
 * all ones or all zeros, which the bitwise functions use for selection and movemask turns into an
 * integer.
 */
#pragma once

// The lane type of the eight-lane build of the grouped lowpass kernels: eight floats of AVX, for
// the files built with AVX alone (*_avx.cpp), which nothing else may include.

#include <immintrin.h>

namespace tlvn
{
namespace lane_types
{

/** Eight lanes of AVX. */
struct avx_lanes
{
    using V = __m256;
    static constexpr int lanes = 8;

    static V zero() noexcept { return _mm256_setzero_ps(); }
    static V set1 (float x) noexcept { return _mm256_set1_ps (x); }
    // The address must be a multiple of 32 bytes, here and in store, or the access faults; other
    // addresses need loadu and storeu.
    static V load (const float* p) noexcept { return _mm256_load_ps (p); }
    static void store (float* p, V x) noexcept { _mm256_store_ps (p, x); }
    static V loadu (const float* p) noexcept { return _mm256_loadu_ps (p); }
    static void storeu (float* p, V x) noexcept { _mm256_storeu_ps (p, x); }

    static void transpose (V (&r)[8]) noexcept
    {
        const V t0 = _mm256_unpacklo_ps (r[0], r[1]), t1 = _mm256_unpackhi_ps (r[0], r[1]);
        const V t2 = _mm256_unpacklo_ps (r[2], r[3]), t3 = _mm256_unpackhi_ps (r[2], r[3]);
        const V t4 = _mm256_unpacklo_ps (r[4], r[5]), t5 = _mm256_unpackhi_ps (r[4], r[5]);
        const V t6 = _mm256_unpacklo_ps (r[6], r[7]), t7 = _mm256_unpackhi_ps (r[6], r[7]);
        // AVX unpacks and shuffles within each 128-bit half, so u0 holds element 0 of rows 0 to 3
        // in its low half and element 4 in its high half; u4 holds the same for rows 4 to 7.
        const V u0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
        const V u1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
        const V u2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
        const V u3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
        const V u4 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (1, 0, 1, 0));
        const V u5 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (3, 2, 3, 2));
        const V u6 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (1, 0, 1, 0));
        const V u7 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (3, 2, 3, 2));
        // 0x20 joins the two low halves and 0x31 the two high ones: r[0] becomes column 0, r[4]
        // column 4.
        r[0] = _mm256_permute2f128_ps (u0, u4, 0x20);
        r[1] = _mm256_permute2f128_ps (u1, u5, 0x20);
        r[2] = _mm256_permute2f128_ps (u2, u6, 0x20);
        r[3] = _mm256_permute2f128_ps (u3, u7, 0x20);
        r[4] = _mm256_permute2f128_ps (u0, u4, 0x31);
        r[5] = _mm256_permute2f128_ps (u1, u5, 0x31);
        r[6] = _mm256_permute2f128_ps (u2, u6, 0x31);
        r[7] = _mm256_permute2f128_ps (u3, u7, 0x31);
    }
    static V add (V a, V b) noexcept { return _mm256_add_ps (a, b); }
    static V sub (V a, V b) noexcept { return _mm256_sub_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm256_mul_ps (a, b); }
    static V div (V a, V b) noexcept { return _mm256_div_ps (a, b); }
    // If either operand is NaN, min and max return b, so the operand order matters.
    static V min (V a, V b) noexcept { return _mm256_min_ps (a, b); }
    static V max (V a, V b) noexcept { return _mm256_max_ps (a, b); }
    static V abs (V x) noexcept { return _mm256_andnot_ps (_mm256_set1_ps (-0.0f), x); }
    static V gt (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_GT_OQ); }
    // A NaN lane is false here and in gt, so neither is the negation of the other.
    static V le (V a, V b) noexcept { return _mm256_cmp_ps (a, b, _CMP_LE_OQ); }
    static V bit_and (V a, V b) noexcept { return _mm256_and_ps (a, b); }
    static V bit_or (V a, V b) noexcept { return _mm256_or_ps (a, b); }
    static int movemask (V x) noexcept { return _mm256_movemask_ps (x); }

    /** r where |x| < 3.647, else 1 with x's sign, by bitwise masks. */
    static V limit (V x, V r) noexcept
    {
        const V sign = _mm256_and_ps (x, _mm256_set1_ps (-0.0f));
        // The comparison is false for NaN, so such a lane takes r. For x = -5 the mask is set and
        // sign | 1 gives -1.
        const V beyond = _mm256_cmp_ps (_mm256_xor_ps (x, sign), _mm256_set1_ps (3.647f), _CMP_GE_OQ);
        return _mm256_or_ps (_mm256_andnot_ps (beyond, r),
                             _mm256_and_ps (beyond, _mm256_or_ps (sign, _mm256_set1_ps (1.0f))));
    }
};

} // namespace lane_types
} // namespace tlvn
