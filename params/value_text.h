#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

namespace tlvn
{

/** Numbers as parameter value texts. Always with a point as decimal separator, whatever locale
    the host runs in, and never "-0": a value that rounds to zero reads as zero. */
struct ValueText
{
    /** Exactly `decimals` places in fixed notation: (0.5, 2) gives "0.50". */
    static juce::String fixed (float value, int decimals);

    /** Rounded to the nearest integer, halves away from zero: 2.5 gives "3", -2.5 gives "-3". */
    static juce::String rounded (float value);

    /** The C library's general notation with 6 significant digits, trailing zeros dropped:
        100 gives "100", one third "0.333333", 1234567 "1.23457e+06". */
    static juce::String general (float value);

    /** The value, or 0 when it lies within a millionth of the range's span of zero: a range
        skewed around a centre of 0 maps its middle to a rounding residue such as 2.98e-08,
        which must read as the 0 it stands for. */
    static float zero_snapped (float value, float span)
    {
        return std::abs (value) <= std::abs (span) * 1.0e-6f ? 0.0f : value;
    }

    /** The leading number of a text ("2.5 dB" reads 2.5); 0 when it starts with none. */
    static float leading_number (const juce::String& text);
};

} // namespace tlvn
