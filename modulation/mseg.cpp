/*
 * Evaluates a list of curve points, converts it to and from a stored form, and samples it into a
 * lookup table. A read goes through value_at_from, which finds the segment holding x, and
 * value_in_segment, which bends and scales between its ends. create_lutt does this once per table
 * point, so later reads only interpolate. with_bar_mode builds an edited copy and leaves its
 * source unchanged.
 */
#include "modulation/mseg.h"

#include "core/var_reading.h"

#include <cmath>

namespace tlvn
{

namespace mseg_detail
{
namespace
{
float finite_or_0 (const juce::var& v)
{
    const float f = VarReading::to_float (v);
    return std::isfinite (f) ? f : 0.0f;
}

juce::Array<MSEGPoint> default_points()
{
    return { MSEGPoint { 0.0f, 0.0f, 0.0f }, MSEGPoint { 1.0f, 1.0f, 0.0f } };
}
} // namespace
} // namespace mseg_detail

MSEGData::MSEGData()
    : points (mseg_detail::default_points())
{
}

// The list starts empty here, so the check at the end covers both a value that is no array and a
// count of 0. The tags are not compared.
MSEGData::MSEGData (const juce::var& stored)
{
    if (const auto* elements = stored.getArray())
    {
        // The tag and the count take two places: 5 elements leave room for 3 points, so a stored
        // count of 10 reads 3.
        const int present = juce::jmax (0, elements->size() - 2);
        const int count = juce::jlimit (0, juce::jmin (present, max_points),
                                        elements->size() > 1 ? VarReading::to_int ((*elements)[1]) : 0);
        points.ensureStorageAllocated (count);
        for (int i = 0; i < count; ++i)
        {
            MSEGPoint point;
            if (const auto* entry = (*elements)[2 + i].getArray())
            {
                point.x = entry->size() > 1 ? mseg_detail::finite_or_0 ((*entry)[1]) : 0.0f;
                point.y = entry->size() > 2 ? mseg_detail::finite_or_0 ((*entry)[2]) : 0.0f;
                point.curvature = entry->size() > 3 ? mseg_detail::finite_or_0 ((*entry)[3]) : 0.0f;
            }
            points.add (point);
        }
    }

    if (points.isEmpty())
        points = mseg_detail::default_points();
}

juce::var MSEGData::as_var() const
{
    juce::Array<juce::var> stored;
    stored.add (shape_tag);
    stored.add (points.size());
    for (const auto& p : points)
        stored.add (juce::Array<juce::var> { point_tag, double (p.x), double (p.y), double (p.curvature) });
    return stored;
}

// Needs a point at i + 1, so callers rule out an empty list before passing -1. With t = 0.5,
// curvature 1 gives 0.5² = 0.25, curvature -1 gives 1 - 0.5² = 0.75, and curvature 0 leaves 0.5.
float MSEGData::value_in_segment (int i, float x, bool zero_width_gives_second) const noexcept
{
    const MSEGPoint from = i < 0 ? MSEGPoint {} : points.getReference (i);
    const MSEGPoint to = points.getReference (i + 1);

    // Must come before the division, which would be by zero. At a jump the flag picks the level
    // after it instead of the one before.
    if (from.x == to.x)
        return zero_width_gives_second ? to.y : from.y;

    const float t = (x - from.x) / (to.x - from.x);
    const float c = from.curvature;
    const float w = c > 0.0f ? std::pow (t, std::exp2 (c)) : 1.0f - std::pow (1.0f - t, std::exp2 (-c));
    return from.y + (to.y - from.y) * w;
}

float MSEGData::value_at (float x) const noexcept
{
    int first_segment = 0;
    return value_at_from (x, first_segment);
}

float MSEGData::value_at_from (float x, int& first_segment) const noexcept
{
    x = x > 0.0f ? juce::jmin (x, 1.0f) : 0.0f;
    for (int i = first_segment; i + 1 < points.size(); ++i)
        if (points.getReference (i).x <= x && x <= points.getReference (i + 1).x)
        {
            first_segment = i;
            return value_in_segment (i, x, false);
        }
    return points.isEmpty() ? 0.0f : value_in_segment (-1, x, false);
}

bool MSEGData::is_sorted() const noexcept
{
    // The negated comparison makes a NaN x count as unsorted too.
    for (int i = 0; i + 1 < points.size(); ++i)
        if (! (points.getReference (i).x <= points.getReference (i + 1).x))
            return false;
    return true;
}

MSEGData MSEGData::with_bar_mode (float x, float y, int count) const
{
    if (count <= 0)
        return *this;

    x = juce::jlimit (0.0f, 1.0f, x);
    y = juce::jlimit (0.0f, 1.0f, y);

    const float cell = 1.0f / float (count);
    // The last cell is the fallback when rounding puts its end just below x = 1. With count 4, x =
    // 0.3 gives j = 2, the cell from 0.25 to 0.5; x = 0.25 on the border gives the lower cell.
    int j = count;
    for (int k = 1; k <= count; ++k)
        if (float (k - 1) * cell <= x && x <= float (k) * cell)
        {
            j = k;
            break;
        }
    const float v = float (j - 1) * cell;
    const float w = float (j) * cell;

    const float level_v = value_at (v);

    // The level at w on the last segment that contains it; a jump there gives its upper end.
    float level_w = points.isEmpty() ? 0.0f : value_in_segment (-1, juce::jmin (w, 1.0f), true);
    float curvature_w = 0.0f;
    for (int i = points.size() - 2; i >= 0; --i)
        if (points.getReference (i).x <= w && w <= points.getReference (i + 1).x)
        {
            level_w = value_in_segment (i, w, true);
            break;
        }
    // What remains of a segment cut at w keeps that segment's curvature, held by the last point at
    // or before w.
    for (const auto& p : points)
        if (p.x <= w)
            curvature_w = p.curvature;

    MSEGData bar;
    bar.points.clearQuick();
    int i = 0;
    for (; i < points.size() && points.getReference (i).x < v; ++i)
        bar.points.add (points.getReference (i));
    // A step is two points with equal x, left out where the levels already match. The default
    // shape with x = 0.3, y = 0.8, count 4 becomes (0, 0), (0.25, 0.25), (0.25, 0.8), (0.5, 0.8),
    // (0.5, 0.5), (1, 1).
    if (y != level_v && v != 0.0f)
        bar.points.add ({ v, level_v, 0.0f });
    bar.points.add ({ v, y, 0.0f });
    if (y != level_w || w == 1.0f)
        bar.points.add ({ w, y, 0.0f });
    if (w != 1.0f)
        bar.points.add ({ w, level_w, curvature_w });
    for (const auto& p : points)
        if (p.x > w)
            bar.points.add (p);
    return bar;
}

std::shared_ptr<juce::dsp::LookupTableTransform<float>> MSEGData::create_lutt (int num_points) const
{
    // Every drawn edit rebuilds this table, so a shape of thousands of points must not search
    // its segments from the start for each table point. On sorted points the first segment
    // holding x never lies before the one found for a smaller x (every earlier segment ends
    // below it), so one walk gives the values of value_at exactly; other shapes search anew.
    auto table = std::make_shared<juce::dsp::LookupTableTransform<float>>();
    const bool walk = is_sorted();
    int first_segment = 0;
    float previous_x = 0.0f;
    table->initialise (
        [this, walk, &first_segment, &previous_x] (float x) {
            if (! walk || x < previous_x)
                first_segment = 0;
            previous_x = x;
            return value_at_from (x, first_segment);
        },
        0.0f, 1.0f, (size_t) juce::jmax (2, num_points));
    return table;
}

// The table is built from the member, since the argument has been moved from; this relies on data
// being declared before lutt.
MSEG::MSEG (MSEGData shape)
    : data (std::move (shape))
    , lutt (data.create_lutt (table_points))
{
}

} // namespace tlvn
