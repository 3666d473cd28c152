#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

/** Operations on float arrays shared by the sample analysis, the resynthesis layers, the timbre
    colours and the modal banks. Everything but `normalize` returns a new array and leaves its
    arguments alone. */
struct FloatArray
{
    using Floats = juce::Array<float, juce::DummyCriticalSection, 0>;
    using Ints = juce::Array<int, juce::DummyCriticalSection, 0>;

    /** Scales in place so that the largest magnitude becomes 1, signs kept. An empty array, one
        of zeros and one whose peak is too small to have a finite reciprocal stay as they are. */
    static void normalize (Floats& values);

    /** Indices of the local maxima, ascending. A plateau counts once, at its middle (rounded
        down); the first and last element are never maxima, nor is a run that reaches the end. */
    static Ints find_idxs_of_local_maxima (const Floats& a);

    /** The permutation that sorts the array ascending; equal values keep their index order.
        NaN sorts after every number. */
    static Ints get_sorted_idx (const Floats& values);

    /** Indices in ascending order of value: the same order as `get_sorted_idx`. */
    static Ints argsort (const Floats& values);

    /** The periodic Hann window sin²(π·i/n): 0 at i = 0 and 1 at i = n/2. */
    static Floats create_hann (int n);

    /** amplitude · sin(π·i/n), i = 0 … n − 1. */
    static Floats create_sine_win (int n, float amplitude);

    /** A copy followed by max(n, 0) zeros. */
    static Floats pad_back (const Floats& a, int n);

    /** max(n, 0) zeros, a copy, and max(n, 0) zeros. */
    static Floats pad_front_and_back (const Floats& a, int n);

    /** The element-wise sum, as long as the shorter operand. */
    static Floats add (const Floats& a, const Floats& b);
};

} // namespace tlvn
