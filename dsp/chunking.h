#pragma once

#include <algorithm>

namespace tlvn
{

/** The most samples a processor of the DSP layer works on at once: its scratch buffers, its
    oversampling filters and its once-per-piece parameter steps are sized for this. Every
    processor takes calls of any length and cuts them into pieces of at most this size, so a
    long call sounds exactly like the same signal handed over in pieces. */
inline constexpr int dsp_chunk = 32;

/** Calls f (start, length) for consecutive pieces of at most dsp_chunk samples covering 0..n. */
template <typename Function>
inline void for_each_chunk (int n, Function&& f)
{
    for (int start = 0; start < n; start += dsp_chunk)
        f (start, std::min (dsp_chunk, n - start));
}

} // namespace tlvn
