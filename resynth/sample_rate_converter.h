#pragma once

#include "core/float_array.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace tlvn
{

/** Band-limited sample-rate conversion of a whole sample before it is analysed.

    A linear-phase filter of very high quality (stop band beyond 170 dB) does the conversion, so
    no aliasing of the source's upper octave reaches the analysis. Its delay is compensated:
    output sample j lies at input time j / output rate, and an impulse stays where it was. The
    same input always gives the same output. */
struct SampleRateConverter
{
    /** The converted length of a sample: trunc(length × out_rate / in_rate + 0.5); 0 for rates
        that are not positive and finite. */
    static juce::int64 output_length (juce::int64 input_length, double in_rate, double out_rate);

    /** The first `length` samples of the input converted from `in_rate` to `out_rate`. The input
        continues with silence past its end, so any length can be asked for; asking for less than
        the whole converted length reads only as much input as that needs. An empty result when
        a rate is not positive and finite or the converter cannot be made, and when `should_stop`
        (asked between blocks) says so. */
    static FloatArray::Floats convert (const FloatArray::Floats& input, double in_rate, double out_rate, int length,
                                       const std::function<bool()>& should_stop = {});
};

} // namespace tlvn
