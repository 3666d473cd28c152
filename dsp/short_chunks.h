#pragma once

#if defined(__SSE2__) || defined(_M_X64)
    #include <emmintrin.h>
#endif

namespace tlvn
{

/** Clears and copies for the short chunks voices render, as loops of vector moves: a memset or
    memmove call (or the string store compilers turn a zeroing loop into) costs more to start
    than 32 samples take. */
namespace short_chunks
{

/** The first n samples of two channels to +0. A zero the compiler cannot see through keeps
    this a loop of stores. */
inline void clear_pair (float* left, float* right, int n) noexcept
{
    float zero = 0.0f;
#if defined(__GNUC__) || defined(__clang__)
    asm ("" : "+r"(zero));
#endif
    for (int i = 0; i < n; ++i)
    {
        left[i] = zero;
        right[i] = zero;
    }
}

/** n samples of two channels into two others; no two of the four overlap. Vector moves the
    compiler keeps as they are (a plain copy loop it would turn into memmove calls). */
inline void copy_pair (const float* from_left, const float* from_right, float* left, float* right, int n) noexcept
{
    int i = 0;
#if defined(__SSE2__) || defined(_M_X64)
    for (; i + 4 <= n; i += 4)
    {
        _mm_storeu_ps (left + i, _mm_loadu_ps (from_left + i));
        _mm_storeu_ps (right + i, _mm_loadu_ps (from_right + i));
    }
#endif
    for (; i < n; ++i)
    {
        left[i] = from_left[i];
        right[i] = from_right[i];
    }
}

/** The first n samples of two channels times one factor: each product as a library's vector
    multiply gives it, without the call, which costs more than 32 samples' products. */
inline void scale_pair (float* left, float* right, float factor, int n) noexcept
{
    for (int i = 0; i < n; ++i)
    {
        left[i] *= factor;
        right[i] *= factor;
    }
}

} // namespace short_chunks

} // namespace tlvn
