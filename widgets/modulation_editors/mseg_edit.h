#pragma once

#include "modulation/mseg.h"

#include <juce_graphics/juce_graphics.h>

#include <optional>

namespace tlvn
{

/** Where an LFO shape sits in a display of w × h pixels: inset by half the margin m = h · dot_size
    on every side (the horizontal margin too comes from the height), time to the right, level
    upwards. `grab_rad` scales the dot size into the hit radius. */
struct MSEGFrame
{
    float w = 0.0f;
    float h = 0.0f;
    float dot_size = 0.02f;
    float grab_rad = 1.0f;

    float margin() const noexcept { return h * dot_size; }

    /** A drawing area of no width or height maps pointers to no number: it takes no edits. */
    bool is_editable() const noexcept { return w - margin() > 0.0f && h - margin() > 0.0f; }

    float X (float time) const noexcept { return margin() * 0.5f + time * (w - margin()); }
    float Y (float level) const noexcept { return h - margin() * 0.5f - level * (h - margin()); }

    /** The time and the level under a pixel, each clamped to 0..1. Needs an editable frame. */
    float time_at (float px) const noexcept;
    float level_at (float py) const noexcept;

    /** The hit radius of points and handles, in time and level units. */
    float radius() const noexcept { return dot_size * grab_rad; }
};

/** The snap grid: `hsnap` cells in time, `vsnap` in level; a count below 2 is no grid. Counts
    above `max_cells` act as `max_cells` (drawing, snapping and bars), whatever is stored. */
struct MSEGGrid
{
    static constexpr int max_cells = 64;

    int hsnap = 8;
    int vsnap = 12;

    /** The cell count in effect: 0 for no grid. */
    static int cells (int count) noexcept { return count < 2 ? 0 : juce::jmin (count, max_cells); }

    /** The level moved onto the nearest grid level when it lies within min(0.2 / cells, 0.05). */
    static float snap_level (float level, int count) noexcept;

    /** The same for times, where the distance must be strictly below the tolerance. */
    static float snap_time (float time, int count) noexcept;

    /** How strongly grid line k of `count` cells stands out: 0 for a plain line, more for lines on
        the grid's main divisions. */
    static int emphasis (int k, int count) noexcept;
};

/** The mouse's edits of an LFO shape as pure functions from the shape, the frame, the grid and
    the pointer (in pixels) to a new shape, so each rule is checked without a widget. Every
    function expects a tidy shape (see `tidy`) and returns one. */
struct MSEGEdit
{
    /** The shape as the editor works on it: at most `MSEGData::max_points` points, numbers
        clamped (x and y to 0..1, curvature to -4..4, anything that is no number to 0), sorted by
        time keeping the order of equal times, the first at time 0 and the last at time 1, and at
        least two points. A tidy shape comes back unchanged. */
    static MSEGData tidy (const MSEGData& shape);

    /** The segment from a to b at time x (a.x ≤ x ≤ b.x); a vertical segment gives a's level. */
    static float segment_value (const MSEGPoint& a, const MSEGPoint& b, float x) noexcept;

    /** The point nearest (time, level) in straight-line distance (the earlier on a tie), when
        nearer than `radius`; else -1. */
    static int hit_point (const MSEGData& shape, float time, float level, float radius) noexcept;

    /** The bend handle (the middle of a segment that is not vertical) nearest (time, level), when
        nearer than `radius`: the index of the segment's first point; else -1. */
    static int hit_handle (const MSEGData& shape, float time, float level, float radius) noexcept;

    /** What a press starts. */
    enum class Gesture
    {
        none,
        bars,
        point,
        bend,
        add,
        too_many_points
    };

    struct Press
    {
        Gesture gesture = Gesture::none;
        /** For bars and add: the shape to write at the press. */
        MSEGData shape;
        /** The dragged point, or the first point of the bent segment; -1 for none. */
        int index = -1;
        float crv_start = 0.0f;
        bool rising = false;
    };

    /** A press: with `bar_mode` and a time grid it paints the cell under the pointer as a flat
        bar; else it grabs the point it hits, or the bend handle it hits, or adds a point under the
        pointer (its level snapped, its time not), tidying vertical jumps next to it. A press
        whose shape would pass the point limit is `too_many_points`. */
    static Press press (const MSEGData& shape, const MSEGFrame& frame, const MSEGGrid& grid,
                        juce::Point<float> pointer, bool bar_mode);

    /** The cell under the pointer painted as a flat bar at the snapped level. */
    static MSEGData paint_bar (const MSEGData& shape, const MSEGFrame& frame, const MSEGGrid& grid,
                               juce::Point<float> pointer);

    /** The segment starting at `index` bent by a vertical drag of `dy` pixels: 6 · dy / h more
        curvature for a rising segment, less for a falling one, limited to -4..4. */
    static MSEGData bend (const MSEGData& shape, const MSEGFrame& frame, int index, float crv_start, bool rising,
                          float dy);

    /** Point `index` of the shape at the press moved to the pointer: level snapped, time snapped
        and held between its neighbours, the ends kept at times 0 and 1 with levels that catch
        each other; onto a neighbour's time it makes a vertical jump, onto the neighbour itself it
        leaves the point out. */
    static MSEGData move_point (const MSEGData& at_down, const MSEGFrame& frame, const MSEGGrid& grid, int index,
                                juce::Point<float> pointer);

    /** The shape without the point the pointer hits (an end point takes its neighbour's level,
        or goes when it ends a jump); nothing when no point is hit. */
    static std::optional<MSEGData> double_click (const MSEGData& shape, const MSEGFrame& frame, const MSEGGrid& grid,
                                                 juce::Point<float> pointer);
};

} // namespace tlvn
