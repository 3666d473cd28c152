#pragma once

#include <juce_core/juce_core.h>

#include <utility>

namespace tlvn
{

namespace ID
{
/** The property of a source's tree that holds its breakpoint curve (keytrack, MIDI and math
    sources). */
const juce::Identifier LINEAR_CURVE ("LINEAR_CURVE");
} // namespace ID

/** A transfer function on 0..1: breakpoints joined by straight lines, and the curve sampled at
    128 points for the audio thread. */
class LinearCurveData
{
public:
    /** An empty curve: no breakpoints and no table, until `_init` or `_compute_lookup`. */
    LinearCurveData() = default;

    /** The curve of a stored form: an array of more than 5 elements, the marker, a count n with
        2n + 2 elements in all, then the breakpoints, taken as they are (neither sorted nor
        clamped). Anything else is the identity, silently. */
    explicit LinearCurveData (const juce::var& stored);

    /** Appends the breakpoints (0, 0) and (1, 1) and computes the table: the identity, when
        called on an empty curve. */
    void _init();

    /** Samples the curve at x = i/127 for i = 0..127. */
    void _compute_lookup();

    /** The stored form: "LINEAR_CURVE_ID", the number of breakpoints as an int, then x and y of
        each breakpoint as doubles. */
    juce::var create_var() const;

    /** A copy with the breakpoint (x, y), both clamped to 0..1: a breakpoint at x takes the new y,
        else the point goes into the gap it falls in. The index of the new or moved breakpoint,
        or -1 when x lies in no gap (before the first or after the last point). */
    std::pair<LinearCurveData, int> with_point_added (float x, float y) const;

    /** A copy without breakpoint i; the first and the last cannot be removed (unchanged copy). */
    LinearCurveData with_point_removed (int i) const;

    /** A copy whose breakpoint i has the y; every y is then clamped to 0..1. Returns i. */
    std::pair<LinearCurveData, int> with_y_changed (int i, float y) const;

    /** A copy whose inner breakpoint i moves to (x, y): x stays `min_spacing` inside its
        neighbours (at their midpoint when they are closer than twice that), so the point keeps
        its place and never merges with one; y is clamped to 0..1. The first and the last
        breakpoint change only their y. A coordinate that is no number keeps the old one; an index
        outside the curve gives an unchanged copy. */
    LinearCurveData with_point_moved (int i, float x, float y) const;

    /** Whether the stored form reads as it was written: the constructor gives the identity for
        anything else. */
    static bool is_readable (const juce::var& stored);

    static constexpr const char* stored_form_marker = "LINEAR_CURVE_ID";
    static constexpr int lookup_size = 128;

    /** The least gap a moved inner breakpoint keeps from its neighbours. */
    static constexpr float min_spacing = 0.001f;

    juce::Array<float> xs;
    juce::Array<float> ys;
    juce::Array<float> lookup;

private:
    /** The breakpoints of a stored form into `xs` and `ys`; false (both empty) when it does not
        read. */
    static bool read_points (const juce::var& stored, juce::Array<float>& xs, juce::Array<float>& ys);
};

} // namespace tlvn
