/*
 * Checks a curve made of straight segments on two levels: the points with a 128-entry table
 * computed from them, and the live curve bound to one property of a ValueTree. The data tests fill
 * points by hand or from a stored array and compare table entries with values worked out by hand.
 * The live tests go through BoundCurve: setting the property publishes a new table, and a mapping
 * on another thread picks it up at its next call, unless a writer holds the lock.
 */
#include "modulation/linear_curve.h"
#include "modulation/linear_curve_data.h"
#include "support/allocation_counter.h"
#include "support/realtime_access.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

namespace tlvn
{
namespace linear_curve_data_test
{

TEST (LinearCurveData, TheIdentityAndItsTable)
{
    LinearCurveData identity;
    identity._init();

    // The stored layout is a marker, the number of points, then x and y of each point in turn, so
    // two points make six elements.
    const juce::var stored = juce::Array<juce::var> { "LINEAR_CURVE_ID", 2, 0.0, 0.0, 1.0, 1.0 };
    EXPECT_TRUE (identity.create_var().equalsWithSameType (stored)) << identity.create_var().toString();

    ASSERT_EQ (identity.lookup.size(), 128);
    // Entry i stands for x = i / 127. Entry 127 falls on 1 exactly, but 0.5 lies between entries
    // 63 (0.496) and 64 (0.504).
    EXPECT_FLOAT_EQ (identity.lookup[63], 63.0f / 127.0f);
    EXPECT_FLOAT_EQ (identity.lookup[127], 1.0f) << "at the last x the last y";

    // A triangle: up to (0.5, 1), down to (1, 0).
    LinearCurveData triangle;
    triangle.xs.addArray ({ 0.0f, 0.5f, 1.0f });
    triangle.ys.addArray ({ 0.0f, 1.0f, 0.0f });
    triangle._compute_lookup();
    EXPECT_FLOAT_EQ (triangle.lookup[0], 0.0f);
    // The peak itself is in no entry: 2 * 63/127 on the way up and 2 * (1 - 64/127) on the way
    // down both give 0.992.
    EXPECT_NEAR (triangle.lookup[63], 0.992f, 0.001f);
    EXPECT_NEAR (triangle.lookup[64], 0.992f, 0.001f);
    EXPECT_FLOAT_EQ (triangle.lookup[127], 0.0f);

    // Two points at one x form no segment; no points at all give 0.
    LinearCurveData step;
    step.xs.addArray ({ 0.5f, 0.5f });
    step.ys.addArray ({ 0.2f, 0.7f });
    step._compute_lookup();
    // Entry 10 is at x = 0.079, left of both points. With no segment to cover it, it takes the
    // last y, 0.7.
    EXPECT_FLOAT_EQ (step.lookup[10], 0.7f);
    LinearCurveData empty;
    empty._compute_lookup();
    EXPECT_FLOAT_EQ (empty.lookup[64], 0.0f);
}

juce::var stored_form (std::initializer_list<juce::var> elements)
{
    return juce::Array<juce::var> (elements);
}

bool is_identity (const LinearCurveData& curve)
{
    return curve.xs == juce::Array<float> { 0.0f, 1.0f } && curve.ys == juce::Array<float> { 0.0f, 1.0f }
           && curve.lookup.size() == 128;
}

TEST (LinearCurveData, StoredFormsReadBackAndAnythingElseIsTheIdentity)
{
    const LinearCurveData triangle (stored_form ({ "LINEAR_CURVE_ID", 3, 0.0, 0.0, 0.5, 1.0, 1.0, 0.0 }));
    EXPECT_EQ (triangle.xs.size(), 3);
    EXPECT_NEAR (triangle.lookup[63], 0.992f, 0.001f);
    EXPECT_EQ (triangle.lookup[127], 0.0f);
    EXPECT_TRUE (LinearCurveData (triangle.create_var()).create_var().equalsWithSameType (triangle.create_var()));

    // Points outside 0..1 stay as stored; the mapping clamps only its input.
    const LinearCurveData high (stored_form ({ "LINEAR_CURVE_ID", 2, 0.0, 0.0, 1.0, 1.5 }));
    EXPECT_EQ (high.ys[1], 1.5f);

    juce::DynamicObject::Ptr object = new juce::DynamicObject();
    // Several rows end in y = 0.5 and not in 1: if one of them were read after all, its points
    // would differ from the identity and is_identity would show it. The count 1e30 fits no int,
    // and converting it unchecked is undefined behaviour, so its range must be tested first.
    const struct
    {
        const char* why;
        juce::var stored;
    } bad[] = {
        { "void", {} },
        { "not an array", "LINEAR_CURVE_ID" },
        { "an object", juce::var (object.get()) },
        { "count 2 for three points", stored_form ({ "LINEAR_CURVE_ID", 2, 0.0, 0.0, 0.5, 1.0, 1.0, 0.0 }) },
        { "wrong marker", stored_form ({ "LINEAR_CURVE", 2, 0.0, 0.0, 1.0, 0.5 }) },
        { "five elements", stored_form ({ "LINEAR_CURVE_ID", 2, 0.0, 0.0, 1.0 }) },
        { "one point", stored_form ({ "LINEAR_CURVE_ID", 1, 0.5, 0.5 }) },
        { "negative count", stored_form ({ "LINEAR_CURVE_ID", -2, 0.0, 0.0, 1.0, 0.5 }) },
        { "huge count", stored_form ({ "LINEAR_CURVE_ID", 1e30, 0.0, 0.0, 1.0, 0.5 }) },
        { "not a number", stored_form ({ "LINEAR_CURVE_ID", 2, 0.0, std::nan (""), 1.0, 0.5 }) },
        { "infinite", stored_form ({ "LINEAR_CURVE_ID", 2, 0.0, 0.0, HUGE_VAL, 0.5 }) },
    };
    for (const auto& c : bad)
    {
        // A rejected form raises no error, it just becomes the identity; is_readable is what tells
        // such a fallback from a stored identity.
        EXPECT_TRUE (is_identity (LinearCurveData (c.stored))) << c.why;
        EXPECT_FALSE (LinearCurveData::is_readable (c.stored)) << c.why;
    }
    EXPECT_TRUE (LinearCurveData::is_readable (triangle.create_var()));
    EXPECT_TRUE (LinearCurveData::is_readable (high.create_var())) << "readable, though out of range";
}

TEST (LinearCurveData, EditedCopiesClampAndReportTheirIndex)
{
    LinearCurveData identity;
    identity._init();

    // The edited copy comes back with the index of the point that was added or changed, or -1 when
    // there was none.
    const auto [added, index] = identity.with_point_added (0.5f, 0.8f);
    EXPECT_EQ (index, 1);
    EXPECT_EQ (added.xs, (juce::Array<float> { 0.0f, 0.5f, 1.0f }));
    EXPECT_EQ (added.ys, (juce::Array<float> { 0.0f, 0.8f, 1.0f }));
    EXPECT_NEAR (added.lookup[63], 0.8f * 63.0f / 63.5f, 1e-5f);

    // x = -2 is clamped to 0, where a point already stands. That point takes y = 0.3, so no second
    // one lands on the same x.
    const auto [moved, first] = identity.with_point_added (-2.0f, 0.3f);
    EXPECT_EQ (first, 0) << "x = 0 after clamping moves the first point";
    EXPECT_EQ (moved.ys, (juce::Array<float> { 0.3f, 1.0f }));
    EXPECT_EQ (moved.lookup[0], 0.3f);

    // A stored curve may begin after x = 0. Nothing is inserted at 0.2, left of its first point,
    // and the copy keeps two points.
    LinearCurveData from_half (stored_form ({ "LINEAR_CURVE_ID", 2, 0.5, 0.0, 1.0, 1.0 }));
    EXPECT_EQ (from_half.with_point_added (0.2f, 0.5f).second, -1) << "before the first point";
    EXPECT_EQ (from_half.with_point_added (0.2f, 0.5f).first.xs.size(), 2);

    EXPECT_EQ (added.with_point_removed (0).xs.size(), 3) << "the first point stays";
    EXPECT_EQ (added.with_point_removed (2).xs.size(), 3) << "the last point stays";
    EXPECT_EQ (added.with_point_removed (1).create_var().toString(), identity.create_var().toString());
    EXPECT_EQ (added.with_point_removed (7).xs.size(), 3);

    const LinearCurveData high (stored_form ({ "LINEAR_CURVE_ID", 3, 0.0, 0.0, 0.5, 1.5, 1.0, -1.0 }));
    const auto [changed, same] = high.with_y_changed (0, 0.25f);
    EXPECT_EQ (same, 0);
    EXPECT_EQ (changed.ys, (juce::Array<float> { 0.25f, 1.0f, 0.0f })) << "every stored y is clamped";
}

TEST (LinearCurveData, AMovedPointKeepsItsPlaceBetweenItsNeighbours)
{
    // A moved inner point stays 0.001 away from its neighbours: point 1 sent to 0.9 stops at 0.6 -
    // 0.001 = 0.599, and point 2 sent to 0.3 stops at 0.301.
    const LinearCurveData four (stored_form ({ "LINEAR_CURVE_ID", 4, 0.0, 0.0, 0.3, 0.3, 0.6, 0.6, 1.0, 1.0 }));
    // Points 1 and 3 are 0.0015 apart, so the limits for point 2, 0.501 from below and 0.5005 from
    // above, cross. It then goes to the middle, (0.5 + 0.5015) / 2 = 0.50075.
    const LinearCurveData tight (
        stored_form ({ "LINEAR_CURVE_ID", 5, 0.0, 0.0, 0.5, 0.2, 0.501, 0.5, 0.5015, 0.7, 1.0, 1.0 }));
    const LinearCurveData stacked (stored_form ({ "LINEAR_CURVE_ID", 3, 0.4, 0.0, 0.5, 0.5, 0.4, 1.0 }));
    const float nan = std::nanf ("");
    const struct
    {
        const char* why;
        const LinearCurveData& curve;
        int index;
        float x, y;
        juce::Array<float> xs, ys;
    } cases[] = {
        { "inside its gap", four, 1, 0.45f, 0.9f, { 0.0f, 0.45f, 0.6f, 1.0f }, { 0.0f, 0.9f, 0.6f, 1.0f } },
        { "past the next one", four, 1, 0.9f, 0.5f, { 0.0f, 0.599f, 0.6f, 1.0f }, { 0.0f, 0.5f, 0.6f, 1.0f } },
        { "onto the previous one", four, 2, 0.3f, 0.5f, { 0.0f, 0.3f, 0.301f, 1.0f }, { 0.0f, 0.3f, 0.5f, 1.0f } },
        { "levels pin", four, 1, 0.4f, 7.0f, { 0.0f, 0.4f, 0.6f, 1.0f }, { 0.0f, 1.0f, 0.6f, 1.0f } },
        { "first: level only", four, 0, 0.5f, -3.0f, { 0.0f, 0.3f, 0.6f, 1.0f }, { 0.0f, 0.3f, 0.6f, 1.0f } },
        { "last: level only", four, 3, 0.2f, 0.25f, { 0.0f, 0.3f, 0.6f, 1.0f }, { 0.0f, 0.3f, 0.6f, 0.25f } },
        { "neighbours too close: the middle", tight, 2, 0.9f, 0.9f, { 0.0f, 0.5f, 0.50075f, 0.5015f, 1.0f },
          { 0.0f, 0.2f, 0.9f, 0.7f, 1.0f } },
        { "no numbers: unchanged", four, 1, nan, nan, { 0.0f, 0.3f, 0.6f, 1.0f }, { 0.0f, 0.3f, 0.6f, 1.0f } },
        { "no such point", four, 4, 0.5f, 0.5f, { 0.0f, 0.3f, 0.6f, 1.0f }, { 0.0f, 0.3f, 0.6f, 1.0f } },
        { "neighbours out of order", stacked, 1, 0.9f, 0.2f, { 0.4f, 0.4f, 0.4f }, { 0.0f, 0.2f, 1.0f } },
    };
    for (const auto& c : cases)
    {
        const auto moved = c.curve.with_point_moved (c.index, c.x, c.y);
        ASSERT_EQ (moved.xs.size(), c.xs.size()) << c.why;
        for (int i = 0; i < c.xs.size(); ++i)
        {
            // The x limits come from float arithmetic, hence the tolerance. Levels are only
            // clamped or left as they were, so they must match exactly.
            EXPECT_NEAR (moved.xs[i], c.xs[i], 1e-6f) << c.why << " x" << i;
            EXPECT_EQ (moved.ys[i], c.ys[i]) << c.why << " y" << i;
        }
        EXPECT_EQ (moved.lookup.size(), LinearCurveData::lookup_size) << c.why;
    }
}

/** A tree with a curve property, and a curve bound to it. */
struct BoundCurve
{
    // Held as every instance holds it: replaced data then dies on the message thread.
    juce::SharedResourcePointer<ReleasePool> pool;
    juce::ValueTree tree { "KEYTRACK" };
    juce::Identifier property { "LINEAR_CURVE" };
    LinearCurve curve { tree, nullptr, property };

    /** The curve's mapping as the audio thread does it: on a thread of its own. */
    float map_on_audio_thread (float x)
    {
        // launch::async forces a separate thread, since the test's own thread would read as the
        // message thread. get() waits, so the mapping is over before the test goes on.
        return std::async (std::launch::async, [this, x] { return curve.map_value (x); }).get();
    }
};

TEST (LinearCurve, MapsThroughTheTableWithoutInterpolation)
{
    BoundCurve b;
    // The index drops its fraction: 0.5 * 127 = 63.5 reads entry 63 and 0.4 * 127 = 50.8 reads
    // entry 50. The bipolar form moves -1..1 to 0..1 first and the result back afterwards: 0.4
    // becomes 0.7, 0.7 * 127 = 88.9 reads entry 88, and 88/127 * 2 - 1 = 0.386.
    const struct
    {
        float x, unipolar, bipolar;
    } cases[] = {
        { 0.5f, 63.0f / 127.0f, 95.0f / 127.0f * 2.0f - 1.0f },
        { 0.0f, 0.0f, 63.0f / 127.0f * 2.0f - 1.0f },
        { -1.0f, 0.0f, -1.0f },
        { -3.0f, 0.0f, -1.0f },
        { 1.0f, 1.0f, 1.0f },
        { 7.0f, 1.0f, 1.0f },
        { 0.4f, 50.0f / 127.0f, 88.0f / 127.0f * 2.0f - 1.0f },
    };
    for (const auto& c : cases)
    {
        EXPECT_FLOAT_EQ (b.curve.map_value (c.x), c.unipolar) << c.x;
        EXPECT_FLOAT_EQ (b.curve.map_bipolar_value (c.x), c.bipolar) << c.x;
    }
    EXPECT_EQ (b.curve.map_value (std::nanf ("")), 0.0f);
}

TEST (LinearCurve, AChangeOfItsPropertyIsSignalledOnceAndReachesTheAudioSide)
{
    BoundCurve b;
    int changes = 0;
    Receiver receiver;
    b.curve._on_change.connect (&receiver, [&] { ++changes; });

    b.tree.setProperty ("other", 1, nullptr);
    juce::ValueTree other ("KEYTRACK");
    other.setProperty (b.property, stored_form ({ "LINEAR_CURVE_ID", 2, 0.0, 1.0, 1.0, 1.0 }), nullptr);
    EXPECT_EQ (changes, 0) << "other properties and trees are not followed";

    b.tree.setProperty (b.property, stored_form ({ "LINEAR_CURVE_ID", 2, 0.0, 1.0, 1.0, 0.0 }), nullptr);
    EXPECT_EQ (changes, 1);
    EXPECT_FLOAT_EQ (b.curve.map_value (0.0f), 1.0f) << "the message thread reads the newest data";
    // This call also makes the audio side take over the 1-to-0 table, which the read under the
    // lock below has to find again.
    EXPECT_FLOAT_EQ (b.map_on_audio_thread (0.0f), 1.0f);

    // While a writer holds the lock the audio side keeps the old table, without waiting.
    b.tree.setProperty (b.property, stored_form ({ "LINEAR_CURVE_ID", 2, 0.0, 0.5, 1.0, 0.5 }), nullptr);
    {
        // Taken only after setProperty is done, since the writer needs this lock itself. It is
        // released after the read has returned, so an audio side that waited for it would hang the
        // test.
        const juce::SpinLock::ScopedLockType held (test::writer_lock_of (b.curve._data));
        EXPECT_FLOAT_EQ (b.map_on_audio_thread (0.0f), 1.0f);
    }
    EXPECT_FLOAT_EQ (b.map_on_audio_thread (0.0f), 0.5f);
}

TEST (LinearCurve, MappingAllocatesNothing)
{
    BoundCurve b;
    b.tree.setProperty (b.property, stored_form ({ "LINEAR_CURVE_ID", 2, 0.0, 1.0, 1.0, 0.0 }), nullptr);
    const auto counts = std::async (std::launch::async, [&b] {
                            // Created inside the task so that it counts on the mapping thread, and
                            // before the first call, so taking over the new table is counted too.
                            test::AllocationCounter counter;
                            float sum = 0.0f;
                            for (int i = 0; i < 1000; ++i)
                                sum += b.curve.map_value (float (i) / 1000.0f) + b.curve.map_bipolar_value (0.3f);
                            juce::ignoreUnused (sum);
                            return std::make_pair (counter.allocations(), counter.frees());
                        }).get();
    EXPECT_EQ (counts.first, 0);
    EXPECT_EQ (counts.second, 0);
}

} // namespace
} // namespace tlvn
