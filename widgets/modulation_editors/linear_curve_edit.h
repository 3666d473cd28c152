#pragma once

#include "modulation/linear_curve_data.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace tlvn
{

/** Where a breakpoint curve sits in a widget of w × h pixels: inset on every side by half the
    dot diameter m = h · dot_size, x to the right and y upwards. */
struct CurveFrame
{
    float w = 0.0f;
    float h = 0.0f;
    float dot_size = 0.05f;

    float margin() const noexcept { return h * dot_size; }
    float area_width() const noexcept { return juce::jmax (w - margin(), 0.0f); }
    float area_height() const noexcept { return juce::jmax (h - margin(), 0.0f); }

    /** An area of no width or height maps every pointer to the same spot (or to no number):
        no edit may come from it. */
    bool is_editable() const noexcept { return area_width() > 0.0f && area_height() > 0.0f; }

    /** The drawn centre of the curve point (x, y). */
    juce::Point<float> to_pixels (float x, float y) const noexcept;

    /** The curve point under a pixel, both coordinates clamped to 0..1; the exact inverse of
        `to_pixels` inside the area. Needs an editable frame. */
    juce::Point<float> to_curve (juce::Point<float> pixel) const noexcept;
};

/** What the mouse does to a breakpoint curve, as pure functions from the curve, the frame and
    the pointer (in pixels) to a new curve, so each rule can be checked without a widget. */
struct LinearCurveEdit
{
    /** A point is grabbed when its horizontal plus vertical pixel distance is below this. */
    static constexpr float hit_pixels = 20.0f;

    /** The point nearest the pointer by horizontal plus vertical distance in curve units (the
        earlier one on a tie), when its pixel distance is below `hit_pixels`; else -1. */
    static int hit_point (const LinearCurveData& curve, const CurveFrame& frame, juce::Point<float> pointer);

    /** The outcome of a press: `index` is the point the gesture drags, -1 for none; `added` says
        the press changed the curve (a point added, or an existing x given a new level), and
        `curve` is then what to write. */
    struct Press
    {
        LinearCurveData curve;
        int index = -1;
        bool added = false;
    };

    /** A press grabs the point it hits; elsewhere it adds a point under the pointer. */
    static Press press (const LinearCurveData& curve, const CurveFrame& frame, juce::Point<float> pointer);

    /** Point `index` dragged to the pointer: the ends change only their level, an inner point
        stays inside its neighbours. */
    static LinearCurveData drag (const LinearCurveData& curve, const CurveFrame& frame, int index,
                                 juce::Point<float> pointer);

    /** The curve without the inner point the pointer hits (an end point hit gives the unchanged
        curve); nothing when no point is hit. */
    static std::optional<LinearCurveData> double_click (const LinearCurveData& curve, const CurveFrame& frame,
                                                        juce::Point<float> pointer);
};

} // namespace tlvn
