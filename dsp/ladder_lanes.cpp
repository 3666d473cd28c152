// The baseline (SSE2) build of the grouped LADDER kernel, and the choice between the builds.

#include "dsp/ladder_lanes.h"

#if defined(__SSE2__) || defined(_M_X64)
    #define TLVN_LADDER_LANES_SSE2 1
    #include "dsp/sse2_lanes.h"
    #include "dsp/ladder_lanes_body.h"
#endif

namespace tlvn
{
namespace ladder_lanes
{

#if TLVN_LADDER_LANES_SSE2
using Sse2 = lane_types::sse2_lanes;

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
    return lane_kernels::avx_where_supported (avx_build);
}

const Kernels* best() noexcept
{
    return lane_kernels::widest (avx(), baseline());
}

} // namespace ladder_lanes
} // namespace tlvn
