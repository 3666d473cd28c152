#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

namespace tlvn
{

/** How a processor that keeps state comes back from a value that is not a number, infinite or
    absurdly large (a host's glitch, a bad sample, a runaway loop): at the end of each piece it
    checks its output and its memories, and when one is broken it clears its memories (its reset)
    and silences that piece. Nothing is logged on the audio thread; the recoveries are counted. */
namespace Recovery
{

/** Beyond this magnitude a value counts as broken: no signal comes near it (180 dB above full
    scale), and a state this large would take seconds to decay back into sound. */
inline constexpr float max_level = 1.0e9f;

/** False for a value that is not a number, infinite or beyond ±max_level. */
inline bool is_sane (float v) noexcept
{
    return std::abs (v) <= max_level;
}

/** True when every sample is sane. */
inline bool all_sane (const float* x, int n) noexcept
{
    bool sane = true;
    for (int i = 0; i < n; ++i)
        sane &= std::abs (x[i]) <= max_level;
    return sane;
}

/** Recoveries made by every processor of the process so far; any thread may read it. */
inline std::atomic<uint64_t> count { 0 };

/** Counts one recovery; the caller clears its state. */
inline void note() noexcept
{
    count.fetch_add (1, std::memory_order_relaxed);
}

/** When a sample of x is not sane, or the caller's memories are not (`memories_sane`): zeroes
    all n samples, counts a recovery and returns true, so the caller clears its memories. */
inline bool silence_if_broken (float* x, int n, bool memories_sane = true) noexcept
{
    if (memories_sane && all_sane (x, n))
        return false;
    for (int i = 0; i < n; ++i)
        x[i] = 0.0f;
    note();
    return true;
}

/** The same for a stereo piece: both channels are silenced when either is broken. */
inline bool silence_if_broken (float* left, float* right, int n, bool memories_sane = true) noexcept
{
    if (memories_sane && all_sane (left, n) && all_sane (right, n))
        return false;
    for (int i = 0; i < n; ++i)
        left[i] = right[i] = 0.0f;
    note();
    return true;
}

} // namespace Recovery

} // namespace tlvn
