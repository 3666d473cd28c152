// The AVX2/FMA build of the factorisation's kernels. The build gives this file (and only this
// one) AVX2 and FMA code with fused multiply-adds; nothing in it runs unless the processor has
// them (NmfKernels::avx2).

#include "resynth/nmf_kernels.h"

#if defined(__AVX2__) && defined(__FMA__)
#define TLVN_NMF_NAMESPACE nmf_avx2_build
#define TLVN_NMF_LANES 8
#include "resynth/nmf_kernels_body.h"
#endif

namespace tlvn::nmf_avx2
{

const NmfKernels* kernels() noexcept
{
#if defined(__AVX2__) && defined(__FMA__)
    static constexpr NmfKernels built { nmf_avx2_build::update_w, nmf_avx2_build::update_h, "AVX2/FMA" };
    return &built;
#else
    return nullptr;
#endif
}

} // namespace tlvn::nmf_avx2
