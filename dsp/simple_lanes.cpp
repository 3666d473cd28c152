// The baseline (SSE2) build of the grouped SIMPLE kernel, and the choice between the builds.

#include "dsp/simple_lanes.h"

#include "core/cpu_features.h"

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
#define TLVN_SIMPLE_LANES_SSE2 1
#include "dsp/simple_lanes_body.h"
#endif

namespace tlvn
{
namespace simple_lanes
{

#if TLVN_SIMPLE_LANES_SSE2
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

void run_sse2 (Channel* channels, int count, int length) noexcept
{
    run<sse2_lanes> (channels, count, length);
}
#endif

/** Made in simple_lanes_avx.cpp; null where that file was built without AVX. */
const Kernels* avx_build() noexcept;

const Kernels* baseline() noexcept
{
#if TLVN_SIMPLE_LANES_SSE2
    static constexpr Kernels built { run_sse2, sse2_lanes::lanes, "SSE2" };
    return &built;
#else
    return nullptr;
#endif
}

const Kernels* avx() noexcept
{
    return CpuFeatures::has_avx() ? avx_build() : nullptr;
}

const Kernels* best() noexcept
{
    const auto* wide = avx();
    return wide != nullptr ? wide : baseline();
}

} // namespace simple_lanes
} // namespace tlvn
