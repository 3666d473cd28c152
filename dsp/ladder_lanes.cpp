// The baseline (SSE2) build of the grouped LADDER kernel, and the choice between the builds.

#include "dsp/ladder_lanes.h"

#include "core/cpu_features.h"

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
    #define TLVN_LADDER_LANES_SSE2 1
    #include "dsp/ladder_lanes_body.h"
#endif

namespace tlvn
{
namespace ladder_lanes
{

#if TLVN_LADDER_LANES_SSE2
/** Four lanes of SSE2. */
struct Sse2
{
    using V = __m128;
    static constexpr int lanes = 4;

    static V set1 (float x) noexcept { return _mm_set1_ps (x); }
    static V load (const float* p) noexcept { return _mm_load_ps (p); }
    static void store (float* p, V x) noexcept { _mm_store_ps (p, x); }
    static V add (V a, V b) noexcept { return _mm_add_ps (a, b); }
    static V sub (V a, V b) noexcept { return _mm_sub_ps (a, b); }
    static V mul (V a, V b) noexcept { return _mm_mul_ps (a, b); }
    static V div (V a, V b) noexcept { return _mm_div_ps (a, b); }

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
    run<Sse2> (channels, count, length);
}
#endif

/** Made in ladder_lanes_avx.cpp; null where that file was built without AVX. */
const Kernels* avx_build() noexcept;

const Kernels* baseline() noexcept
{
#if TLVN_LADDER_LANES_SSE2
    static constexpr Kernels built { run_sse2, Sse2::lanes, "SSE2" };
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

} // namespace ladder_lanes
} // namespace tlvn
