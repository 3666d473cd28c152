// The baseline build of the factorisation's kernels, for every x86-64 processor, and the choice
// between the builds.

#include "core/cpu_features.h"
#include "resynth/nmf_kernels.h"

#define TLVN_NMF_NAMESPACE nmf_baseline
#define TLVN_NMF_LANES 4
#include "resynth/nmf_kernels_body.h"

namespace tlvn
{

namespace nmf_avx2
{
/** Made in nmf_kernels_avx2.cpp; null where that file was built without AVX2. */
const NmfKernels* kernels() noexcept;
} // namespace nmf_avx2

const NmfKernels& NmfKernels::baseline() noexcept
{
    static const NmfKernels kernels { nmf_baseline::update_w, nmf_baseline::update_h, "SSE2" };
    return kernels;
}

const NmfKernels* NmfKernels::avx2() noexcept
{
    return CpuFeatures::has_avx2_fma() ? nmf_avx2::kernels() : nullptr;
}

const NmfKernels& NmfKernels::best() noexcept
{
    const auto* wide = avx2();
    return wide != nullptr ? *wide : baseline();
}

} // namespace tlvn
