#pragma once

namespace tlvn
{

/** What the processor the plug-in runs on offers beyond the SSE2 every x86-64 one has: code
    built for more picks its kernels with this at run time, so the plug-in still loads
    everywhere. */
struct CpuFeatures
{
    /** AVX2 and FMA, with the operating system saving the wide registers. False off x86. */
    static bool has_avx2_fma() noexcept;

    /** AVX, with the operating system saving the wide registers. False off x86. */
    static bool has_avx() noexcept;
};

} // namespace tlvn
