#pragma once

// What the grouped kernels (ladder_lanes.h, simple_lanes.h, wave_lanes.h) share: the face of one
// lowpass build, the way a call's registers of channels are cut into batches, and the choice of a
// build. Templates and declarations only, so the files built with AVX may include it too.

#include "core/cpu_features.h"

#include <type_traits>

namespace tlvn
{
namespace lane_kernels
{

/** One build of a kernel over channels of type Channel: `run (channels, count, length)` takes
    `count` channels (a multiple of `lanes`) through one piece of `length` host samples. */
template <typename Channel>
struct Kernels
{
    void (*run) (Channel* channels, int count, int length) noexcept;
    int lanes;
    const char* name;
};

template <int q, int most, typename Run>
void run_batch (int size, int first, Run& run) noexcept
{
    if constexpr (q < most)
    {
        if (size != q)
        {
            run_batch<q + 1, most> (size, first, run);
            return;
        }
    }
    run (std::integral_constant<int, q> {}, first);
}

/** `groups` registers' worth of channels in batches of at most `most` registers, as even as
    they come: `run (q, first)` for each batch, with q its size as a std::integral_constant and
    first its first register. More registers per batch overlap more of the kernels' chains, up
    to what the processor holds in flight and its registers hold. */
template <int most, typename Run>
void in_batches (int groups, Run&& run) noexcept
{
    static_assert (most >= 1, "a batch holds a register at least");
    for (int first = 0; first < groups;)
    {
        const int left = groups - first;
        const int batches = (left + most - 1) / most;
        const int q = (left + batches - 1) / batches;
        run_batch<1, most> (q, first, run);
        first += q;
    }
}

/** The AVX build where the processor runs AVX, else null; `avx_build` gives null itself where
    its file was built without AVX. Called only after the check, since it lives in that file. */
template <typename K>
const K* avx_where_supported (const K* (*avx_build)() noexcept) noexcept
{
    return CpuFeatures::has_avx() ? avx_build() : nullptr;
}

/** The widest build the processor runs: AVX where there is one, else the baseline. */
template <typename K>
const K* widest (const K* avx, const K* baseline) noexcept
{
    return avx != nullptr ? avx : baseline;
}

} // namespace lane_kernels
} // namespace tlvn
