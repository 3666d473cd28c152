// The AVX build of the grouped LADDER kernel: eight lanes. The build gives this file (and only
// this one) AVX code, without fused multiply-adds, so every lane rounds as the scalar code does;
// nothing in it runs unless the processor has AVX (ladder_lanes::avx).

#include "dsp/ladder_lanes.h"

#if defined(__AVX__)
    #include <immintrin.h>
    #include "dsp/ladder_lanes_body.h"
#endif

namespace tlvn
{
namespace ladder_lanes
{

#if defined(__AVX__)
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
    static V div (V a, V b) noexcept { return _mm256_div_ps (a, b); }

    /** r where |x| < 3.647, else 1 with x's sign (a comparison that is false for not a number).
        By bitwise masks: a blend with a compared mask would be split into single lanes, since
        AVX has no wide integer sign test. */
    static V limit (V x, V r) noexcept
    {
        const V sign = _mm256_and_ps (x, _mm256_set1_ps (-0.0f));
        const V beyond = _mm256_cmp_ps (_mm256_xor_ps (x, sign), _mm256_set1_ps (3.647f), _CMP_GE_OQ);
        return _mm256_or_ps (_mm256_andnot_ps (beyond, r),
                             _mm256_and_ps (beyond, _mm256_or_ps (sign, _mm256_set1_ps (1.0f))));
    }
};

void run_avx (Channel* channels, int count, int length) noexcept
{
    run<avx_lanes> (channels, count, length);
}
#endif

const Kernels* avx_build() noexcept
{
#if defined(__AVX__)
    static constexpr Kernels built { run_avx, avx_lanes::lanes, "AVX" };
    return &built;
#else
    return nullptr;
#endif
}

} // namespace ladder_lanes
} // namespace tlvn
