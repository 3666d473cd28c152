/*
 * Turns pointer positions into edits of a drawn LFO shape, through functions that keep no state
 * between calls. A pixel goes through the frame to a time and a level in 0..1, the level through
 * the snap grid, and the result into a copy of the points, which comes back as a new shape. A
 * press picks the gesture and reports the index, start curvature and direction that later `bend`
 * or `move_point` calls take as arguments. The edits read neighbours by index without sorting, so
 * a shape has to pass through `tidy` before its first edit.
 */
#include "widgets/modulation_editors/mseg_edit.h"

#include <algorithm>
#include <cmath>

namespace tlvn
{

// Inverse of `X`; the clamp makes a pointer outside the drawing area stick to its border. With w =
// 200, h = 100 and dot_size 0.02 the margin is 2, so pixel 100 gives (100 - 1) / 198 = 0.5.
float MSEGFrame::time_at (float px) const noexcept
{
    return juce::jlimit (0.0f, 1.0f, (px - margin() * 0.5f) / (w - margin()));
}

// Inverse of `Y`: pixels grow downwards and levels upwards, so the upper inset edge gives 1 and
// the lower one 0.
float MSEGFrame::level_at (float py) const noexcept
{
    return juce::jlimit (0.0f, 1.0f, (h - margin() * 0.5f - py) / (h - margin()));
}

namespace mseg_edit_detail
{

/** The grid value nearest `value` when within the tolerance (`strict`: strictly within). The
    tolerance is below half a cell, so at most one grid value qualifies: the nearest. */
float snap (float value, int count, bool strict) noexcept
{
    const int cells = MSEGGrid::cells (count);
    if (cells == 0 || ! std::isfinite (value))
        return value;
    // 8 cells give 0.2 / 8 = 0.025; the cap of 0.05 only bites with 2 or 3 cells.
    const float tolerance = juce::jmin (0.2f / float (cells), 0.05f);
    const int nearest = juce::jlimit (0, cells, juce::roundToInt (value * float (cells)));
    for (int k = juce::jmax (0, nearest - 1); k <= juce::jmin (cells, nearest + 1); ++k)
    {
        // Values caught by the same grid line come from the same division and are bit for bit
        // equal, which the == tests in `press` and `move_point` rely on.
        const float level = float (k) / float (cells);
        const float distance = std::abs (level - value);
        if (strict ? distance < tolerance : distance <= tolerance)
            return level;
    }
    return value;
}

float clean (float value, float low, float high) noexcept
{
    // The test comes first because a NaN would slip through the limit's comparisons. Infinities
    // become 0 too, not the nearer limit.
    return std::isfinite (value) ? juce::jlimit (low, high, value) : 0.0f;
}

/** First at 0, last at 1: the loop always spans the whole cycle. */
void pin_ends (juce::Array<MSEGPoint>& points) noexcept
{
    if (points.isEmpty())
        return;
    points.getReference (0).x = 0.0f;
    points.getReference (points.size() - 1).x = 1.0f;
}

MSEGData with_points (juce::Array<MSEGPoint> points)
{
    MSEGData shape;
    shape.points = std::move (points);
    return shape;
}

} // namespace mseg_edit_detail

float MSEGGrid::snap_level (float level, int count) noexcept
{
    return mseg_edit_detail::snap (level, count, false);
}

float MSEGGrid::snap_time (float time, int count) noexcept
{
    return mseg_edit_detail::snap (time, count, true);
}

int MSEGGrid::emphasis (int k, int count) noexcept
{
    // The divisions a musician counts in: halves and quarters of 8, thirds of 9, and so on.
    struct Row
    {
        int count;
        // In rising order; places left out are zero, and the first zero ends the loop below.
        int steps[4];
    };
    static constexpr Row table[] = {
        { 4, { 2 } },     { 6, { 2 } },         { 10, { 2 } },         { 14, { 2 } },     { 8, { 2, 4 } },
        { 12, { 2, 4 } }, { 9, { 3 } },         { 15, { 3, 5 } },      { 16, { 2, 4, 8 } }, { 18, { 2, 6 } },
        { 20, { 2, 5, 10 } }, { 22, { 2, 11 } }, { 24, { 2, 4, 12 } }, { 25, { 2, 5 } },  { 27, { 3, 9 } },
        { 28, { 2, 7, 14 } }, { 30, { 2, 7, 14 } }, { 32, { 2, 4, 8, 16 } },
    };

    for (const auto& row : table)
        if (row.count == count)
        {
            int e = 0;
            for (int position = 0; position < 4 && row.steps[position] > 0; ++position)
                if (k % row.steps[position] == 0)
                    e = position + 1;
            return e;
        }
    return 0;
}

MSEGData MSEGEdit::tidy (const MSEGData& shape)
{
    using namespace mseg_edit_detail;
    juce::Array<MSEGPoint> points;
    // The limit cuts the stored order, before the sort, so the points lost are the last stored,
    // not necessarily the latest in time.
    const int n = juce::jmin (shape.points.size(), MSEGData::max_points);
    points.ensureStorageAllocated (juce::jmax (n, 2));
    for (int i = 0; i < n; ++i)
    {
        const auto& p = shape.points.getReference (i);
        points.add ({ clean (p.x, 0.0f, 1.0f), clean (p.y, 0.0f, 1.0f), clean (p.curvature, -4.0f, 4.0f) });
    }

    // Two points at one time are a vertical jump, and their order says which level comes first; a
    // sort that is not stable could turn the jump round.
    std::stable_sort (points.begin(), points.end(), [] (const MSEGPoint& a, const MSEGPoint& b) { return a.x < b.x; });

    if (points.isEmpty())
        return MSEGData();
    // A lone point becomes a flat line: its copy ends the cycle at the same level.
    if (points.size() == 1)
        points.add ({ 1.0f, points.getReference (0).y, 0.0f });
    // Moves the outer points in time but keeps their levels: times 0.2, 0.5, 0.9 become 0, 0.5, 1.
    pin_ends (points);
    return with_points (std::move (points));
}

float MSEGEdit::segment_value (const MSEGPoint& a, const MSEGPoint& b, float x) noexcept
{
    // Also keeps the division below from dividing by zero.
    if (a.x == b.x)
        return a.y;
    const float t = juce::jlimit (0.0f, 1.0f, (x - a.x) / (b.x - a.x));
    const float c = a.curvature;
    // Half way (t = 0.5), curvature 1 gives 0.5^2 = 0.25 and curvature -1 gives 1 - 0.5^2 = 0.75.
    // Curvature 0 takes the second branch with exponent 1, a straight line. Only a's curvature
    // counts; b's belongs to the segment after it.
    const float w = c > 0.0f ? std::pow (t, std::exp2 (c)) : 1.0f - std::pow (1.0f - t, std::exp2 (-c));
    return a.y + (b.y - a.y) * w;
}

int MSEGEdit::hit_point (const MSEGData& shape, float time, float level, float radius) noexcept
{
    int nearest = -1;
    float best = 0.0f;
    for (int i = 0; i < shape.points.size(); ++i)
    {
        const auto& p = shape.points.getReference (i);
        // Measured in time and level units, so on a display wider than high the hit area is an
        // ellipse stretched sideways.
        const float d = std::hypot (p.x - time, p.y - level);
        if (nearest < 0 || d < best)
        {
            nearest = i;
            best = d;
        }
    }
    return nearest >= 0 && best < radius ? nearest : -1;
}

int MSEGEdit::hit_handle (const MSEGData& shape, float time, float level, float radius) noexcept
{
    int nearest = -1;
    float best = 0.0f;
    for (int i = 0; i + 1 < shape.points.size(); ++i)
    {
        const auto& a = shape.points.getReference (i);
        const auto& b = shape.points.getReference (i + 1);
        if (a.x == b.x)
            continue;
        const float xm = (a.x + b.x) * 0.5f;
        // The handle sits on the bent curve, not on the straight line between the points, so it
        // moves as the segment bends.
        const float d = std::hypot (xm - time, segment_value (a, b, xm) - level);
        if (nearest < 0 || d < best)
        {
            nearest = i;
            best = d;
        }
    }
    return nearest >= 0 && best < radius ? nearest : -1;
}

MSEGData MSEGEdit::paint_bar (const MSEGData& shape, const MSEGFrame& frame, const MSEGGrid& grid,
                              juce::Point<float> pointer)
{
    // The time stays unsnapped: near a cell's right border, snapping would put it on the border of
    // the next cell.
    const float time = frame.time_at (pointer.x);
    const float level = MSEGGrid::snap_level (frame.level_at (pointer.y), grid.vsnap);
    return shape.with_bar_mode (time, level, MSEGGrid::cells (grid.hsnap));
}

MSEGEdit::Press MSEGEdit::press (const MSEGData& shape, const MSEGFrame& frame, const MSEGGrid& grid,
                                 juce::Point<float> pointer, bool bar_mode)
{
    Press result;
    if (! frame.is_editable() || shape.points.size() < 2)
        return result;

    const float px = frame.time_at (pointer.x);
    // The snapped level serves the hit tests too, not only the level of a new point.
    const float py = MSEGGrid::snap_level (frame.level_at (pointer.y), grid.vsnap);

    // Without a time grid there are no cells to paint, so a bar press goes on as an ordinary one.
    if (bar_mode && MSEGGrid::cells (grid.hsnap) > 0)
    {
        result.shape = paint_bar (shape, frame, grid, pointer);
        result.gesture = result.shape.points.size() > MSEGData::max_points ? Gesture::too_many_points : Gesture::bars;
        return result;
    }

    // Points are tried before handles: on a short segment both can be within the radius, and the
    // point wins.
    if (const int hit = hit_point (shape, px, py, frame.radius()); hit >= 0)
    {
        result.gesture = Gesture::point;
        result.index = hit;
        return result;
    }

    if (const int hit = hit_handle (shape, px, py, frame.radius()); hit >= 0)
    {
        result.gesture = Gesture::bend;
        result.index = hit;
        result.crv_start = shape.points.getReference (hit).curvature;
        // A flat segment counts as falling.
        result.rising = shape.points.getReference (hit + 1).y > shape.points.getReference (hit).y;
        return result;
    }

    // Adding a point: the segment under the pointer, the last one when it touches several.
    auto points = shape.points;
    // The loop runs on after a match, so at a time shared by several segments the last one stays.
    int s = -1;
    for (int i = 0; i + 1 < points.size(); ++i)
        if (points.getReference (i).x <= px && px <= points.getReference (i + 1).x)
            s = i;
    if (s < 0)
        return result;

    const auto x_of = [&points] (int i) { return points.getReference (i).x; };

    // A click on the time of a vertical jump that is one of two stacked jumps: the inner point of
    // the stack goes, so the click edits one jump rather than piling up a third point.
    if (s == 1 && x_of (1) == 0.0f && px == 0.0f)
    {
        // Tested before the next case, which would match as well and remove point 0. Here the
        // first point stays, and the click sets the end of the jump at time 0.
        points.remove (1);
        s = 0;
    }
    else if (s > 0 && x_of (s) == px && x_of (s - 1) == x_of (s))
    {
        // With times 0, 0.5, 0.5, 1 and a click at 0.5, s is 2: point 1 goes and s becomes 1, so
        // that time holds at most two points after the insertion.
        points.remove (s - 1);
        s -= 1;
    }
    else if (x_of (s + 1) == px && s + 2 < points.size() && x_of (s + 1) == x_of (s + 2))
        points.remove (s + 1);

    if (s + 1 >= points.size())
        return result;

    auto& b = points.getReference (s);
    auto& c = points.getReference (s + 1);
    int dragged;
    if (c.x <= b.x)
    {
        // On a jump: the end of it nearer the pointer's level follows the pointer.
        dragged = std::abs (c.y - py) < std::abs (b.y - py) ? s + 1 : s;
        // Only the level changes, so the jump keeps its time. On a jump from 0.2 to 0.9, a press
        // at 0.7 is 0.2 from the end and 0.5 from the start, so the end moves; a tie moves the
        // start.
        points.getReference (dragged).y = py;
    }
    else if (c.x == px && c.y == py)
        dragged = s + 1;
    else if (b.x == px && b.y == py)
        dragged = s;
    else
    {
        // The part before the new point keeps b's curvature, the part after it starts straight.
        // The insertion may move the array's storage, so `b` and `c` must not be used after it.
        points.insert (s + 1, { px, py, 0.0f });
        dragged = s + 1;
    }

    result.shape = mseg_edit_detail::with_points (std::move (points));
    result.index = dragged;
    // Tested on the finished array, since a removed jump point may have made room for the new one.
    result.gesture = result.shape.points.size() > MSEGData::max_points ? Gesture::too_many_points : Gesture::add;
    return result;
}

MSEGData MSEGEdit::bend (const MSEGData& shape, const MSEGFrame& frame, int index, float crv_start, bool rising,
                         float dy)
{
    if (! juce::isPositiveAndBelow (index, shape.points.size()) || ! frame.is_editable() || ! std::isfinite (dy))
        return shape;
    // Pixels grow downwards. More curvature lowers the middle of a rising segment but lifts that
    // of a falling one, so the sign flips to make the handle follow the pointer.
    const float d = rising ? dy : -dy;
    auto copy = shape;
    // Counts from the curvature at the press, so `dy` has to be the whole distance since then, not
    // the last step. At h = 120, 20 pixels add 6 * 20 / 120 = 1.
    copy.points.getReference (index).curvature = juce::jlimit (-4.0f, 4.0f, crv_start + 6.0f * d / frame.h);
    return copy;
}

MSEGData MSEGEdit::move_point (const MSEGData& at_down, const MSEGFrame& frame, const MSEGGrid& grid, int index,
                               juce::Point<float> pointer)
{
    using namespace mseg_edit_detail;
    // Each call starts from the shape at the press, so a point left out on the way is back once
    // the pointer moves on.
    auto points = at_down.points;
    const int n = points.size();
    const int i = index;
    if (! juce::isPositiveAndBelow (i, n) || n < 2 || ! frame.is_editable())
        return at_down;

    const auto x_of = [&points] (int k) { return points.getReference (k).x; };
    const auto y_of = [&points] (int k) { return points.getReference (k).y; };

    float t = frame.time_at (pointer.x);
    float v = juce::jlimit (0.0f, 1.0f, MSEGGrid::snap_level (frame.level_at (pointer.y), grid.vsnap));
    // -1 and 2 lie outside 0..1, so an end point is not held back on its open side.
    const float prev = i > 0 ? x_of (i - 1) : -1.0f;
    const float next = i + 1 < n ? x_of (i + 1) : 2.0f;
    // Snapped before the neighbours limit it, or a grid line could carry the point past one. With
    // 8 cells and the next point at 0.49, a pointer at 0.48 snaps to 0.5 and is then held at 0.49.
    t = MSEGGrid::snap_time (t, grid.hsnap);

    // The ends catch each other's level, so the loop can close without a jump; they never move
    // in time.
    if (i == 0 && std::abs (y_of (n - 1) - v) < 0.05f)
        v = y_of (n - 1);
    if (i == n - 1 && std::abs (y_of (0) - v) < 0.05f)
        v = y_of (0);
    // Yields a neighbour's own time exactly, so the == tests below can tell that the point has
    // reached it.
    t = juce::jmin (juce::jmax (t, prev), next);
    if (i == 0)
        t = 0.0f;
    if (i == n - 1)
        t = 1.0f;

    const auto finish = [&at_down] (juce::Array<MSEGPoint> result) {
        // A shape needs at least one segment; with fewer than two points left the drag changes
        // nothing.
        if (result.size() < 2)
            return at_down;
        pin_ends (result);
        return with_points (std::move (result));
    };

    if (i > 0 && t == prev)
    {
        if (y_of (i - 1) == v)
        {
            // The joined segment then bends by the predecessor's curvature.
            points.remove (i);
            return finish (std::move (points));
        }
        if (i >= 2 && x_of (i - 2) == prev)
        {
            // The predecessor already ends a jump at this time: the dragged point replaces it.
            points.remove (i - 1);
            // The removal shifted the dragged point down by one. With a jump from 0.2 to 0.8,
            // arriving at level 0.6 makes it 0.2 to 0.6; arriving at 0.2 closes it and leaves one
            // point.
            const int moved = i - 1;
            points.getReference (moved).x = t;
            points.getReference (moved).y = v;
            if (v == y_of (moved - 1))
                points.remove (moved);
            return finish (std::move (points));
        }
    }

    if (i + 1 < n && t == next)
    {
        if (y_of (i + 1) == v)
        {
            points.remove (i);
            return finish (std::move (points));
        }
        if (i + 2 < n && x_of (i + 2) == next)
        {
            // The successor begins a jump at this time: the dragged point replaces it.
            points.remove (i + 1);
            // The removed point came after the dragged one, so the index stays valid here.
            points.getReference (i).x = t;
            points.getReference (i).y = v;
            if (i + 1 < points.size() && y_of (i + 1) == v)
                points.remove (i + 1);
            return finish (std::move (points));
        }
    }

    // The plain move, and also a new jump: a single neighbour at the same time but another level
    // stays beside the point.
    points.getReference (i).x = t;
    points.getReference (i).y = v;
    return finish (std::move (points));
}

std::optional<MSEGData> MSEGEdit::double_click (const MSEGData& shape, const MSEGFrame& frame, const MSEGGrid& grid,
                                                juce::Point<float> pointer)
{
    if (! frame.is_editable())
        return std::nullopt;
    const float time = frame.time_at (pointer.x);
    const float level = MSEGGrid::snap_level (frame.level_at (pointer.y), grid.vsnap);
    const int i = hit_point (shape, time, level, frame.radius());
    if (i < 0)
        return std::nullopt;

    auto points = shape.points;
    const int n = points.size();
    if (i == 0 && n > 1)
    {
        // The first point stays, unless it only starts a jump at time 0.
        if (points.getReference (1).x == 0.0f && n > 2)
            points.remove (0);
        else
            points.getReference (0).y = points.getReference (1).y;
    }
    else if (i == n - 1 && n > 1)
    {
        // When the point before is at time 1 too, it can end the shape alone. Otherwise the end
        // stays and the last segment turns level.
        if (points.getReference (n - 2).x == 1.0f && n > 2)
            points.remove (n - 1);
        else
            points.getReference (n - 1).y = points.getReference (n - 2).y;
    }
    else if (n > 2)
        points.remove (i);

    // The ends need no pinning: an end point goes only when its neighbour shares its time.
    return mseg_edit_detail::with_points (std::move (points));
}

} // namespace tlvn
