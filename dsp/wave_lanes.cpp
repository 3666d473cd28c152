// The baseline (SSE2) build of the grouped saw kernel, and the choice between the builds.

#include "dsp/wave_lanes.h"

#include "dsp/lane_kernels.h"

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
    #define TLVN_WAVE_LANES_SSE2 1
    #include "dsp/wave_lanes_body.h"
#endif

namespace tlvn
{
namespace wave_lanes
{

#if TLVN_WAVE_LANES_SSE2
struct sse2_build
{
};
using sse_lanes = quad_lanes<sse2_build>;

void run_sse2 (const SawPair* pairs, int count, int n) noexcept
{
    run<sse_lanes, sse_lanes> (pairs, count, n);
}
#endif

/** Made in wave_lanes_avx.cpp; null where that file was built without AVX. */
const Kernels* avx_build() noexcept;

const Kernels* baseline() noexcept
{
#if TLVN_WAVE_LANES_SSE2
    static constexpr Kernels built { run_sse2, sse_lanes::lanes, "SSE2" };
    return &built;
#else
    return nullptr;
#endif
}

const Kernels* avx() noexcept
{
    return lane_kernels::avx_where_supported (avx_build);
}

const Kernels* best() noexcept
{
    return lane_kernels::widest (avx(), baseline());
}

} // namespace wave_lanes
} // namespace tlvn
