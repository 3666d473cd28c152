#pragma once

#include <juce_core/juce_core.h>
#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace tlvn
{

/** A point of a multi-segment shape: position in the cycle, level, and the bend of the segment
    that starts here (0 straight; each unit doubles the exponent, positive starts slowly). */
struct MSEGPoint
{
    float x = 0.0f;
    float y = 0.0f;
    float curvature = 0.0f;

    bool operator== (const MSEGPoint& other) const noexcept
    {
        return x == other.x && y == other.y && curvature == other.curvature;
    }
};

/** An LFO's wave over one cycle: points on 0..1 × 0..1 joined by bent segments, in stored order
    (kept sorted by x by the editing code; equal x make a vertical jump). An immutable value
    with pure operations; the default is a straight rise from (0, 0) to (1, 1). */
class MSEGData
{
public:
    static constexpr double shape_tag = 8593248.33;
    static constexpr double point_tag = 2473187.314;

    /** The most points a stored form may bring; a drawn shape holds a few dozen. */
    static constexpr int max_points = 4096;

    /** The default shape. */
    MSEGData();

    /** The shape of a stored form: [tag, count, [tag, x, y, curvature] ...]. Reads at most the
        entries present (and at most `max_points`); a negative count is 0; an entry that is not
        an array, or is short, gives 0 for what it lacks; numbers that are not finite read 0. A
        value that is not an array, or a form with no points, is the default shape. */
    explicit MSEGData (const juce::var& stored);

    /** The stored form (floats widened to doubles). */
    juce::var as_var() const;

    /** The curve at x (limited to 0..1): the first segment containing x, or the segment from
        (0, 0) to the first point when none does; a zero-width segment gives its first y. */
    float value_at (float x) const noexcept;

    /** A copy in which the grid cell of width 1/count that contains x is a flat bar at y. */
    MSEGData with_bar_mode (float x, float y, int count) const;

    /** A table of `num_points` over 0..1 holding the curve, read with linear interpolation. */
    std::shared_ptr<juce::dsp::LookupTableTransform<float>> create_lutt (int num_points) const;

    juce::Array<MSEGPoint> points;

private:
    /** value_at, searching from segment `first_segment` on; sets it to the segment found. */
    float value_at_from (float x, int& first_segment) const noexcept;

    /** Whether the points' x never decrease. */
    bool is_sorted() const noexcept;

    /** The curve at x in segment i (from point i to i + 1); i = -1 is the segment from (0, 0). */
    float value_in_segment (int i, float x, bool zero_width_gives_second) const noexcept;
};

/** The shape as the audio thread reads it: the points and the evaluated table. Immutable once
    published. */
struct MSEG
{
    static constexpr int table_points = 4096;

    explicit MSEG (MSEGData data);

    /** The table at x limited to 0..1 (NaN reads 0), interpolated linearly. */
    float read (float x) const noexcept { return lutt->processSampleUnchecked (x > 0.0f ? juce::jmin (x, 1.0f) : 0.0f); }

    MSEGData data;
    std::shared_ptr<juce::dsp::LookupTableTransform<float>> lutt;
};

} // namespace tlvn
