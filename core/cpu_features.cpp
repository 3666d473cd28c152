#include "core/cpu_features.h"

namespace tlvn
{

bool CpuFeatures::has_avx2_fma() noexcept
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // The compiler's check also asks the system whether it saves the 256-bit registers.
    static const bool available = __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
    return available;
#else
    return false;
#endif
}

bool CpuFeatures::has_avx() noexcept
{
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    static const bool available = __builtin_cpu_supports ("avx");
    return available;
#else
    return false;
#endif
}

} // namespace tlvn
