// The AVX build of the grouped SIMPLE kernel: eight lanes. The build gives this file (and only
// this one) AVX code, without fused multiply-adds, so every lane rounds as the scalar code does;
// nothing in it runs unless the processor has AVX (simple_lanes::avx).

#include "dsp/simple_lanes.h"

#if defined(__AVX__)
    #include "dsp/avx_lanes.h"
    #include "dsp/simple_lanes_body.h"
#endif

namespace tlvn
{
namespace simple_lanes
{

#if defined(__AVX__)
using lane_types::avx_lanes;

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

} // namespace simple_lanes
} // namespace tlvn
