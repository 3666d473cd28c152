/*
 * Checks a curve of points with x, y and curvature: its direct evaluation, the table an MSEG
 * builds from it, the painting of bars, and its stored form. The helpers build live shapes and
 * stored entries from literals, so a test can state input and expected points side by side. For
 * the table, value_at is the reference: a second table filled from it must give the same floats as
 * the runtime. The random shapes come from a fixed seed, so a failure repeats.
 */
#include "modulation/mseg.h"

#include <algorithm>
#include <memory>

#include <gtest/gtest.h>

namespace tlvn
{
namespace mseg_test
{

// One stored entry: the tag first, then x, y and curvature. The arguments are doubles, so a test
// can also pass NaN or infinity.
juce::var point (double x, double y, double c = 0.0)
{
    return juce::Array<juce::var> { MSEGData::point_tag, x, y, c };
}

juce::Array<MSEGPoint> pts (std::initializer_list<MSEGPoint> points)
{
    juce::Array<MSEGPoint> array;
    for (const auto& p : points)
        array.add (p);
    return array;
}

// Replaces the default points without sorting or checking them, so jumps and late starts reach the
// code under test as written.
MSEGData shape (std::initializer_list<MSEGPoint> points)
{
    MSEGData data;
    data.points = pts (points);
    return data;
}

TEST (MSEGData, TheCurveAndItsTable)
{
    const MSEGData ramp;
    const MSEG runtime { ramp };
    // Halfway along a rise from 0 to 1, curvature 1 gives 0.5^2 = 0.25, curvature 2 gives 0.5^4 =
    // 0.0625, and -1 mirrors the first: 1 - 0.25 = 0.75. An x outside 0 to 1 reads the nearer end.
    // On a vertical jump the earlier point wins: 0.2, not 0.8.
    const struct
    {
        MSEGData data;
        float x, expected;
    } cases[] = {
        { ramp, 0.0f, 0.0f },
        { ramp, 0.5f, 0.5f },
        { ramp, 1.0f, 1.0f },
        { ramp, -3.0f, 0.0f },
        { ramp, 9.0f, 1.0f },
        { shape ({ { 0, 0, 1 }, { 1, 1, 0 } }), 0.5f, 0.25f },
        { shape ({ { 0, 0, -1 }, { 1, 1, 0 } }), 0.5f, 0.75f },
        { shape ({ { 0, 0, 2 }, { 1, 1, 0 } }), 0.5f, 0.0625f },
        { shape ({ { 0, 0.2f, 0 }, { 0.5f, 0.2f, 0 }, { 0.5f, 0.8f, 0 }, { 1, 0.8f, 0 } }), 0.5f, 0.2f },
        { shape ({ { 0.5f, 1, 0 }, { 1, 1, 0 } }), 0.25f, 0.5f }, // from (0, 0) to the first point
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (c.data.value_at (c.x), c.expected) << c.x;

    EXPECT_NEAR (runtime.read (0.25f), 0.25f, 1e-6f);
    EXPECT_NEAR (runtime.read (0.123f), 0.123f, 1e-5f) << "interpolated between table points";
    // Comparisons with NaN are false, so a plain range check can let it through; the read must
    // still give 0.
    EXPECT_EQ (runtime.read (std::nanf ("")), 0.0f);
    EXPECT_EQ (runtime.read (2.0f), 1.0f);

    const MSEG bent { shape ({ { 0, 0, 1 }, { 1, 1, 0 } }) };
    // The tolerance is wider than for the ramp because straight lines between table points only
    // approximate a bent curve.
    EXPECT_NEAR (bent.read (0.5f), 0.25f, 1e-4f);
}

// The table built the plain way: every table point searched from the first segment.
std::unique_ptr<juce::dsp::LookupTableTransform<float>> searched_table (const MSEGData& data)
{
    auto table = std::make_unique<juce::dsp::LookupTableTransform<float>>();
    // The function is called during initialise to fill the table, so the captured reference need
    // not outlive this call.
    table->initialise ([&data] (float x) { return data.value_at (x); }, 0.0f, 1.0f, (size_t) MSEG::table_points);
    return table;
}

TEST (MSEGData, TheTableHoldsTheCurveOfLongSortedAndOfUnsortedShapes)
{
    juce::Random random { 20261217 };
    const auto random_shape = [&random] (int count, bool sorted) {
        MSEGData data;
        // Drops the points of the default ramp, which would otherwise stay in front of the random
        // ones.
        data.points.clearQuick();
        for (int i = 0; i < count; ++i)
            data.points.add ({ random.nextFloat(), random.nextFloat(), random.nextFloat() * 8.0f - 4.0f });
        if (sorted)
            std::sort (data.points.begin(), data.points.end(), [] (const MSEGPoint& a, const MSEGPoint& b) { return a.x < b.x; });
        return data;
    };

    auto with_jumps = random_shape (200, true);
    // Points 1, 4, 7 and so on take the x of points 0, 3, 6. The order survives, since a
    // predecessor's x is never above that of the next point.
    for (int i = 1; i < with_jumps.points.size(); i += 3)
        with_jumps.points.getReference (i).x = with_jumps.points.getReference (i - 1).x; // vertical jumps
    // Three points share x = 0.5, so the curve jumps from 0.2 to 0.8 and on to 0.3 at one place.
    auto steps = shape ({ { 0, 0.2f, 0 }, { 0.5f, 0.2f, 0 }, { 0.5f, 0.8f, 0 }, { 0.5f, 0.3f, 0 }, { 1, 0.8f, 0 } });
    auto late_start = shape ({ { 0.4f, 1, 0 }, { 0.6f, 0, 0 } }); // before the first and after the last point

    for (const auto& data : { random_shape (MSEGData::max_points, true), random_shape (7, true), with_jumps, steps,
                              late_start, random_shape (300, false), MSEGData() })
    {
        const MSEG runtime { data };
        const auto expected = searched_table (data);
        for (int i = 0; i <= 20000; ++i)
        {
            const float x = float (i) / 20000.0f;
            // The comparison is exact, without tolerance: both tables must hold the same floats.
            // The unchecked call does not limit x, which the loop keeps within 0 to 1.
            ASSERT_EQ (runtime.read (x), expected->processSampleUnchecked (x)) << x << " of " << data.points.size() << " points";
        }
    }
}

TEST (MSEGData, BarsPaintOneGridCell)
{
    // 0.3 * 4 = 1.2 falls in cell 1, from 0.25 to 0.5. The old ramp is pinned at both edges, at
    // 0.25 and 0.5, so the curve outside the cell keeps its shape.
    const auto bar = MSEGData().with_bar_mode (0.3f, 0.9f, 4);
    const auto expected = pts ({ { 0, 0, 0 }, { 0.25f, 0.25f, 0 }, { 0.25f, 0.9f, 0 },
                                 { 0.5f, 0.9f, 0 }, { 0.5f, 0.5f, 0 }, { 1, 1, 0 } });
    EXPECT_EQ (bar.points, expected);

    // In the last cell the bar ends at 1 with no point back on the old curve.
    const auto last = MSEGData().with_bar_mode (0.9f, 0.2f, 4);
    EXPECT_EQ (last.points.getLast(), (MSEGPoint { 1.0f, 0.2f, 0.0f }));
    EXPECT_EQ (last.points[last.points.size() - 2], (MSEGPoint { 0.75f, 0.2f, 0.0f }));

    // In the first cell there is no point back at x = 0; the curvature after the cell is kept.
    const auto bent = shape ({ { 0, 0, 0.5f }, { 1, 1, 0 } });
    // 0.1 * 2 = 0.2 is cell 0, from 0 to 0.5. Point 2 is the return to the old curve and must
    // carry on its curvature.
    const auto first = bent.with_bar_mode (0.1f, 0.6f, 2);
    EXPECT_EQ (first.points.getFirst(), (MSEGPoint { 0.0f, 0.6f, 0.0f }));
    EXPECT_EQ (first.points[2].curvature, 0.5f);

    EXPECT_EQ (bar.with_bar_mode (0.5f, 0.5f, 0).points, bar.points) << "no cells, no change";
}

TEST (MSEGData, StoredFormsReadBackAndBadOnesGiveSafeShapes)
{
    const auto data = shape ({ { 0, 0.1f, 0.5f }, { 0.3f, 0.7f, -2 }, { 0.3f, 0.2f, 0 }, { 1, 1, 0 } });
    const auto stored = data.as_var();
    ASSERT_TRUE (stored.isArray());
    EXPECT_EQ ((double) stored[0], MSEGData::shape_tag);
    EXPECT_EQ ((int) stored[1], 4);
    EXPECT_EQ ((double) stored[2][0], MSEGData::point_tag);
    EXPECT_EQ (MSEGData (stored).points, data.points);
    EXPECT_EQ (MSEGData (juce::JSON::parse (juce::JSON::toString (stored))).points, data.points);

    const auto ramp = pts ({ { 0, 0, 0 }, { 1, 1, 0 } });
    // The count is limited by the entries present, so 1000000 and 1e300 both give one point. An
    // unusable entry or a number that is not finite becomes 0, and a shape left without points
    // becomes the ramp. The short entry has 0.0 in the tag's place, so 0.7 is its x.
    const struct
    {
        const char* why;
        juce::var stored;
        juce::Array<MSEGPoint> expected;
    } cases[] = {
        { "not an array", "MSEG", ramp },
        { "no points", juce::Array<juce::var> { MSEGData::shape_tag, 0 }, ramp },
        { "negative count", juce::Array<juce::var> { MSEGData::shape_tag, -5, point (0.5, 0.5) }, ramp },
        { "count beyond the entries", juce::Array<juce::var> { MSEGData::shape_tag, 1000000, point (0.5, 0.25) },
          pts ({ { 0.5f, 0.25f, 0 } }) },
        { "huge count", juce::Array<juce::var> { MSEGData::shape_tag, 1e300, point (0.5, 0.25) },
          pts ({ { 0.5f, 0.25f, 0 } }) },
        { "entry not an array", juce::Array<juce::var> { MSEGData::shape_tag, 2, "x", point (1, 1) },
          pts ({ { 0, 0, 0 }, { 1, 1, 0 } }) },
        { "short entry", juce::Array<juce::var> { MSEGData::shape_tag, 1, juce::Array<juce::var> { 0.0, 0.7 } },
          pts ({ { 0.7f, 0, 0 } }) },
        { "not a number", juce::Array<juce::var> { MSEGData::shape_tag, 1, point (std::nan (""), 0.5, HUGE_VAL) },
          pts ({ { 0, 0.5f, 0 } }) },
        { "count missing", juce::Array<juce::var> { MSEGData::shape_tag }, ramp },
    };
    for (const auto& c : cases)
    {
        const MSEGData read (c.stored);
        EXPECT_EQ (read.points, c.expected) << c.why;
        const MSEG runtime { read };
        EXPECT_TRUE (std::isfinite (runtime.read (0.5f))) << c.why;
    }
}

} // namespace
} // namespace tlvn
