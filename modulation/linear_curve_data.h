#pragma once

#include <juce_core/juce_core.h>

namespace tlvn
{

/** A transfer function on 0..1: breakpoints joined by straight lines, and the curve sampled at
    128 points for the audio thread. */
class LinearCurveData
{
public:
    /** Appends the breakpoints (0, 0) and (1, 1) and computes the table: the identity, when
        called on an empty curve. */
    void _init();

    /** Samples the curve at x = i/127 for i = 0..127. */
    void _compute_lookup();

    /** The stored form: "LINEAR_CURVE_ID", the number of breakpoints as an int, then x and y of
        each breakpoint as doubles. */
    juce::var create_var() const;

    static constexpr const char* stored_form_marker = "LINEAR_CURVE_ID";
    static constexpr int lookup_size = 128;

    juce::Array<float> xs;
    juce::Array<float> ys;
    juce::Array<float> lookup;
};

} // namespace tlvn
