#pragma once

/** Compiles the function it marks twice, for AVX and for baseline x86-64, and has the loader
    pick one by the processor before the first call (through an indirect function): the
    compiler's own vector loops then run on eight lanes where the processor has them. AVX
    brings no fused multiply-add, and the compiler reorders no float arithmetic, so both
    builds give the same bits. Each build's symbol carries its target in its name (".avx"),
    as the baseline-ISA check wants. Only for free functions defined in a source file: the
    attribute does not take on out-of-line members with every compiler, and a header's inline
    function would get a resolver in every file that includes it. Nothing off x86-64, and
    nothing under ThreadSanitizer, whose instrumented resolvers run before its run time is up
    and crash the program at load. */
#if defined(__has_feature)
    #if __has_feature(thread_sanitizer)
        #define TLVN_THREAD_SANITIZED 1
    #endif
#endif
#if defined(__SANITIZE_THREAD__)
    #define TLVN_THREAD_SANITIZED 1
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && ! defined(TLVN_THREAD_SANITIZED)
    #define TLVN_AVX_CLONES __attribute__ ((target_clones ("avx", "default")))
#else
    #define TLVN_AVX_CLONES
#endif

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
