#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// SSE2 is part of every x86-64 processor; elsewhere (or with TLVN_SIMD_NO_SSE) the lanes are
// computed one by one with the same results, except for the reciprocal estimate, which is exact.
#if (defined(__SSE2__) || defined(_M_X64)) && !defined(TLVN_SIMD_NO_SSE)
#define TLVN_SIMD_SSE 1
#include <emmintrin.h>
#else
#define TLVN_SIMD_SSE 0
#endif

namespace tlvn
{

class Logging;

// The vector types and their functions live in a namespace of their own, so that the names
// sqrt, abs, min and max do not hide the scalar ones from code in tlvn; argument-dependent
// lookup finds them for vector operands.
namespace simd4
{

/** Four 32-bit ints computed together. */
struct Vec4i
{
#if TLVN_SIMD_SSE
    __m128i v;
#else
    int v[4];
#endif

    Vec4i() = default;
    explicit Vec4i (int all);
    Vec4i (int a, int b, int c, int d);

    int operator[] (int lane) const;
};

/** Four floats computed together. */
struct Vec4f
{
#if TLVN_SIMD_SSE
    __m128 v;
#else
    float v[4];
#endif

    Vec4f() = default;
    explicit Vec4f (float all);
    Vec4f (float a, float b, float c, float d);

    float operator[] (int lane) const;
};

Vec4f operator+ (Vec4f a, Vec4f b);
Vec4f operator- (Vec4f a, Vec4f b);
Vec4f operator* (Vec4f a, Vec4f b);
Vec4f operator/ (Vec4f a, Vec4f b);
Vec4f operator- (Vec4f a);

Vec4f sqrt (Vec4f a);
Vec4f abs (Vec4f a);
Vec4f min (Vec4f a, Vec4f b);
Vec4f max (Vec4f a, Vec4f b);

/** About 1 / a, to 12 bits on SSE. */
Vec4f reciprocal_estimate (Vec4f a);

/** To the nearest int, halves to even. */
Vec4i to_nearest_int (Vec4f a);
/** Toward zero. */
Vec4i truncate_to_int (Vec4f a);
Vec4f to_float (Vec4i a);

/** Lane by lane: `a` compared with `b` picks `if_true` or `if_false`. */
Vec4f iff_eq (Vec4f a, Vec4f b, Vec4f if_true, Vec4f if_false);
Vec4f iff_neq (Vec4f a, Vec4f b, Vec4f if_true, Vec4f if_false);
Vec4f iff_gt (Vec4f a, Vec4f b, Vec4f if_true, Vec4f if_false);
Vec4f iff_lt (Vec4f a, Vec4f b, Vec4f if_true, Vec4f if_false);
Vec4f iff_gteq (Vec4f a, Vec4f b, Vec4f if_true, Vec4f if_false);
Vec4f iff_lteq (Vec4f a, Vec4f b, Vec4f if_true, Vec4f if_false);

/** Exact equality of every lane. */
bool all_equal (Vec4f a, Vec4f b);
bool all_equal (Vec4i a, Vec4i b);

//==============================================================================
#if TLVN_SIMD_SSE

inline Vec4i::Vec4i (int all)
    : v (_mm_set1_epi32 (all))
{
}
inline Vec4i::Vec4i (int a, int b, int c, int d)
    : v (_mm_setr_epi32 (a, b, c, d))
{
}
inline int Vec4i::operator[] (int lane) const
{
    alignas (16) int lanes[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (lanes), v);
    return lanes[lane & 3];
}

inline Vec4f::Vec4f (float all)
    : v (_mm_set1_ps (all))
{
}
inline Vec4f::Vec4f (float a, float b, float c, float d)
    : v (_mm_setr_ps (a, b, c, d))
{
}
inline float Vec4f::operator[] (int lane) const
{
    alignas (16) float lanes[4];
    _mm_store_ps (lanes, v);
    return lanes[lane & 3];
}

namespace simd_detail
{
inline Vec4f make (__m128 v)
{
    Vec4f r;
    r.v = v;
    return r;
}
inline Vec4i make (__m128i v)
{
    Vec4i r;
    r.v = v;
    return r;
}
inline Vec4f select (__m128 mask, Vec4f if_true, Vec4f if_false)
{
    return make (_mm_or_ps (_mm_and_ps (mask, if_true.v), _mm_andnot_ps (mask, if_false.v)));
}
inline __m128 sign_bits()
{
    return _mm_castsi128_ps (_mm_set1_epi32 (int (0x80000000u)));
}
} // namespace simd_detail

inline Vec4f operator+ (Vec4f a, Vec4f b)
{
    return simd_detail::make (_mm_add_ps (a.v, b.v));
}
inline Vec4f operator- (Vec4f a, Vec4f b)
{
    return simd_detail::make (_mm_sub_ps (a.v, b.v));
}
inline Vec4f operator* (Vec4f a, Vec4f b)
{
    return simd_detail::make (_mm_mul_ps (a.v, b.v));
}
inline Vec4f operator/ (Vec4f a, Vec4f b)
{
    return simd_detail::make (_mm_div_ps (a.v, b.v));
}
inline Vec4f operator- (Vec4f a)
{
    return simd_detail::make (_mm_xor_ps (a.v, simd_detail::sign_bits()));
}

inline Vec4f sqrt (Vec4f a)
{
    return simd_detail::make (_mm_sqrt_ps (a.v));
}
inline Vec4f abs (Vec4f a)
{
    return simd_detail::make (_mm_andnot_ps (simd_detail::sign_bits(), a.v));
}
inline Vec4f min (Vec4f a, Vec4f b)
{
    return simd_detail::make (_mm_min_ps (a.v, b.v));
}
inline Vec4f max (Vec4f a, Vec4f b)
{
    return simd_detail::make (_mm_max_ps (a.v, b.v));
}
inline Vec4f reciprocal_estimate (Vec4f a)
{
    return simd_detail::make (_mm_rcp_ps (a.v));
}

inline Vec4i to_nearest_int (Vec4f a)
{
    return simd_detail::make (_mm_cvtps_epi32 (a.v));
}
inline Vec4i truncate_to_int (Vec4f a)
{
    return simd_detail::make (_mm_cvttps_epi32 (a.v));
}
inline Vec4f to_float (Vec4i a)
{
    return simd_detail::make (_mm_cvtepi32_ps (a.v));
}

inline Vec4f iff_eq (Vec4f a, Vec4f b, Vec4f t, Vec4f f)
{
    return simd_detail::select (_mm_cmpeq_ps (a.v, b.v), t, f);
}
inline Vec4f iff_neq (Vec4f a, Vec4f b, Vec4f t, Vec4f f)
{
    return simd_detail::select (_mm_cmpneq_ps (a.v, b.v), t, f);
}
inline Vec4f iff_gt (Vec4f a, Vec4f b, Vec4f t, Vec4f f)
{
    return simd_detail::select (_mm_cmpgt_ps (a.v, b.v), t, f);
}
inline Vec4f iff_lt (Vec4f a, Vec4f b, Vec4f t, Vec4f f)
{
    return simd_detail::select (_mm_cmplt_ps (a.v, b.v), t, f);
}
inline Vec4f iff_gteq (Vec4f a, Vec4f b, Vec4f t, Vec4f f)
{
    return simd_detail::select (_mm_cmpge_ps (a.v, b.v), t, f);
}
inline Vec4f iff_lteq (Vec4f a, Vec4f b, Vec4f t, Vec4f f)
{
    return simd_detail::select (_mm_cmple_ps (a.v, b.v), t, f);
}

inline bool all_equal (Vec4f a, Vec4f b)
{
    return _mm_movemask_ps (_mm_cmpeq_ps (a.v, b.v)) == 0xf;
}
inline bool all_equal (Vec4i a, Vec4i b)
{
    return _mm_movemask_epi8 (_mm_cmpeq_epi32 (a.v, b.v)) == 0xffff;
}

#else // one lane at a time

inline Vec4i::Vec4i (int all)
    : v { all, all, all, all }
{
}
inline Vec4i::Vec4i (int a, int b, int c, int d)
    : v { a, b, c, d }
{
}
inline int Vec4i::operator[] (int lane) const
{
    return v[lane & 3];
}

inline Vec4f::Vec4f (float all)
    : v { all, all, all, all }
{
}
inline Vec4f::Vec4f (float a, float b, float c, float d)
    : v { a, b, c, d }
{
}
inline float Vec4f::operator[] (int lane) const
{
    return v[lane & 3];
}

namespace simd_detail
{
template <typename Fn>
Vec4f each (Vec4f a, Vec4f b, Fn fn)
{
    return { fn (a.v[0], b.v[0]), fn (a.v[1], b.v[1]), fn (a.v[2], b.v[2]), fn (a.v[3], b.v[3]) };
}
template <typename Fn>
Vec4f each (Vec4f a, Fn fn)
{
    return { fn (a.v[0]), fn (a.v[1]), fn (a.v[2]), fn (a.v[3]) };
}
template <typename Fn>
Vec4f select (Vec4f a, Vec4f b, Vec4f t, Vec4f f, Fn compare)
{
    Vec4f r;
    for (int i = 0; i < 4; ++i)
        r.v[i] = compare (a.v[i], b.v[i]) ? t.v[i] : f.v[i];
    return r;
}
} // namespace simd_detail

inline Vec4f operator+ (Vec4f a, Vec4f b)
{
    return simd_detail::each (a, b, [] (float x, float y) { return x + y; });
}
inline Vec4f operator- (Vec4f a, Vec4f b)
{
    return simd_detail::each (a, b, [] (float x, float y) { return x - y; });
}
inline Vec4f operator* (Vec4f a, Vec4f b)
{
    return simd_detail::each (a, b, [] (float x, float y) { return x * y; });
}
inline Vec4f operator/ (Vec4f a, Vec4f b)
{
    return simd_detail::each (a, b, [] (float x, float y) { return x / y; });
}
inline Vec4f operator- (Vec4f a)
{
    return simd_detail::each (a, [] (float x) { return -x; });
}

inline Vec4f sqrt (Vec4f a)
{
    return simd_detail::each (a, [] (float x) { return std::sqrt (x); });
}
inline Vec4f abs (Vec4f a)
{
    return simd_detail::each (a, [] (float x) { return std::fabs (x); });
}
// Like the SSE instructions: the second operand wins when the comparison fails (also for NaN).
inline Vec4f min (Vec4f a, Vec4f b)
{
    return simd_detail::each (a, b, [] (float x, float y) { return x < y ? x : y; });
}
inline Vec4f max (Vec4f a, Vec4f b)
{
    return simd_detail::each (a, b, [] (float x, float y) { return x > y ? x : y; });
}
inline Vec4f reciprocal_estimate (Vec4f a)
{
    return simd_detail::each (a, [] (float x) { return 1.0f / x; });
}

inline Vec4i to_nearest_int (Vec4f a)
{
    return { int (std::lrint (a.v[0])), int (std::lrint (a.v[1])), int (std::lrint (a.v[2])),
             int (std::lrint (a.v[3])) };
}
inline Vec4i truncate_to_int (Vec4f a)
{
    return { int (a.v[0]), int (a.v[1]), int (a.v[2]), int (a.v[3]) };
}
inline Vec4f to_float (Vec4i a)
{
    return { float (a.v[0]), float (a.v[1]), float (a.v[2]), float (a.v[3]) };
}

inline Vec4f iff_eq (Vec4f a, Vec4f b, Vec4f t, Vec4f f)
{
    return simd_detail::select (a, b, t, f, [] (float x, float y) { return x == y; });
}
inline Vec4f iff_neq (Vec4f a, Vec4f b, Vec4f t, Vec4f f)
{
    return simd_detail::select (a, b, t, f, [] (float x, float y) { return x != y; });
}
inline Vec4f iff_gt (Vec4f a, Vec4f b, Vec4f t, Vec4f f)
{
    return simd_detail::select (a, b, t, f, [] (float x, float y) { return x > y; });
}
inline Vec4f iff_lt (Vec4f a, Vec4f b, Vec4f t, Vec4f f)
{
    return simd_detail::select (a, b, t, f, [] (float x, float y) { return x < y; });
}
inline Vec4f iff_gteq (Vec4f a, Vec4f b, Vec4f t, Vec4f f)
{
    return simd_detail::select (a, b, t, f, [] (float x, float y) { return x >= y; });
}
inline Vec4f iff_lteq (Vec4f a, Vec4f b, Vec4f t, Vec4f f)
{
    return simd_detail::select (a, b, t, f, [] (float x, float y) { return x <= y; });
}

inline bool all_equal (Vec4f a, Vec4f b)
{
    return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2] && a.v[3] == b.v[3];
}
inline bool all_equal (Vec4i a, Vec4i b)
{
    return a.v[0] == b.v[0] && a.v[1] == b.v[1] && a.v[2] == b.v[2] && a.v[3] == b.v[3];
}

#endif
} // namespace simd4

using simd4::Vec4f;
using simd4::Vec4i;

// The names that clash with nothing scalar may also be spelt tlvn::…
using simd4::all_equal;
using simd4::iff_eq;
using simd4::iff_gt;
using simd4::iff_gteq;
using simd4::iff_lt;
using simd4::iff_lteq;
using simd4::iff_neq;
using simd4::reciprocal_estimate;
using simd4::to_float;
using simd4::to_nearest_int;
using simd4::truncate_to_int;

inline const Vec4f simd_one (1.0f);
inline const Vec4f simd_two (2.0f);
inline const Vec4f simd_0418946 (0.41894633f);

/** The once-per-process check that the vector primitives compute what the DSP code expects. */
struct SIMD
{
    static inline int _nbr_checks_performed = 0;
    static inline bool _has_errors = false;
    static inline bool _has_performed_checks = false;

    /** Counts one check; a false condition writes "error when running SIMD check: " + name as
        a process-wide error and marks the process as having errors. Returns the condition. */
    static bool check_condition (bool condition, juce::String name);

    /** Runs the 23 checks once per process and writes the "Performed" line when all passed.
        Instance lines (no SSE, and "Implementation error(s) in SIMD. " on every call after a
        failure) go through `instance_log`, or as process-wide errors without one. */
    static void run_checks (const Logging* instance_log = nullptr);

    /** cos²(π·x/2) for x in [−1, 1] as (1 − x²)² / (0.41894633·x² + 1), divided by a refined
        reciprocal estimate. */
    static Vec4f fast_hann_pm (Vec4f x);

    /** The largest difference between fast_hann_pm and cos²(π·x/2) at x = i·0.01 − 1,
        i = 0 … 199, over all lanes. */
    static double fast_hann_pm_max_deviation();

    static constexpr int nbr_checks = 23;
    static constexpr double fast_hann_pm_limit = 0.012;
};

inline Vec4f SIMD::fast_hann_pm (Vec4f x)
{
    const auto s = x * x;
    const auto numerator = (s - simd_two) * s + simd_one;
    const auto denominator = s * simd_0418946 + simd_one;

    // One Newton step lifts the 12-bit estimate close to a full division.
    const auto r = reciprocal_estimate (denominator);
    const auto q0 = numerator * r;
    return q0 + (numerator - denominator * q0) * r;
}

} // namespace tlvn
