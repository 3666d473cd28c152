#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace tlvn
{

/** The few float-vector routines the dynamics processors need, in one place so the platform's
    vector library can stand behind them. All are allocation-free and safe on the audio thread;
    dest may be the same array as a source. */
namespace VectorOps
{

/** dest[i] = |src[i]|. */
inline void abs (float* dest, const float* src, int n) noexcept
{
    juce::FloatVectorOperations::abs (dest, src, n);
}

/** dest[i] = max(a[i], b[i]). */
inline void max (float* dest, const float* a, const float* b, int n) noexcept
{
    juce::FloatVectorOperations::max (dest, a, b, n);
}

/** dest[i] *= src[i]. */
inline void multiply (float* dest, const float* src, int n) noexcept
{
    juce::FloatVectorOperations::multiply (dest, src, n);
}

/** dest[i] += src[i]. */
inline void add (float* dest, const float* src, int n) noexcept
{
    juce::FloatVectorOperations::add (dest, src, n);
}

/** dest[i] *= factor. */
inline void multiply (float* dest, float factor, int n) noexcept
{
    juce::FloatVectorOperations::multiply (dest, factor, n);
}

} // namespace VectorOps

} // namespace tlvn
