/*
 * Pins down the numeric helpers on float arrays: peak normalising, peak picking, index sorting,
 * windows, padding and sums. Normalising changes its argument in place, while the other helpers
 * hand back a new array. Much of the checking is at the edges, where the input is empty, silent,
 * denormal, NaN or has a negative size. Small converters turn literals into arrays and results
 * into vectors, so that whole results can be compared at once.
 */
#include "core/float_array.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tlvn
{
namespace float_array_test
{

FloatArray::Floats floats (std::initializer_list<float> values)
{
    return FloatArray::Floats (values);
}

// A std::vector compares element by element and prints its contents when a check fails.
std::vector<int> as_vector (const FloatArray::Ints& ints)
{
    return { ints.begin(), ints.end() };
}

std::vector<float> as_vector (const FloatArray::Floats& values)
{
    return { values.begin(), values.end() };
}

TEST (FloatArray, NormalizeScalesByThePeakMagnitudeKeepingSigns)
{
    // The peak is the magnitude 4, so the results are -4 / 4 and 2 / 4. Dividing by the signed
    // value -4 would flip both signs.
    auto negative_peak = floats ({ -4.0f, 2.0f });
    FloatArray::normalize (negative_peak);
    EXPECT_EQ (as_vector (negative_peak), (std::vector<float> { -1.0f, 0.5f }));

    // Long enough for the vectorised path, with the peak in the tail.
    FloatArray::Floats ramp;
    // The ramp runs from 0 to 36 * 0.25 = 9, so element 18 is 4.5 and becomes 0.5. An odd length
    // leaves a remainder for any even vector width.
    for (int i = 0; i < 37; ++i)
        ramp.add (float (i) * 0.25f);
    FloatArray::normalize (ramp);
    EXPECT_FLOAT_EQ (ramp.getLast(), 1.0f);
    EXPECT_FLOAT_EQ (ramp[18], 0.5f);

    // A peak of zero must skip the scaling, since 0 / 0 would fill the array with NaN.
    auto zeros = floats ({ 0.0f, 0.0f });
    FloatArray::normalize (zeros);
    EXPECT_EQ (as_vector (zeros), (std::vector<float> { 0.0f, 0.0f }));

    FloatArray::Floats empty;
    FloatArray::normalize (empty);
    EXPECT_TRUE (empty.isEmpty());
}

TEST (FloatArray, NormalizeLeavesNearSilenceWithoutAFiniteReciprocalAlone)
{
    // 1 / 1e-40 overflows a float: the data must stay finite rather than become inf and NaN.
    auto denormal_peak = floats ({ 1e-40f, 0.0f, -5e-41f });
    FloatArray::normalize (denormal_peak);
    // The comparison is exact: the values must come back untouched, not merely finite.
    EXPECT_EQ (as_vector (denormal_peak), (std::vector<float> { 1e-40f, 0.0f, -5e-41f }));

    // Quiet but with a representable reciprocal: still scaled.
    auto quiet = floats ({ 1e-30f, -5e-31f });
    // 1 / 1e-30 is 1e30, well below the float maximum of about 3.4e38.
    FloatArray::normalize (quiet);
    EXPECT_FLOAT_EQ (quiet[0], 1.0f);
    EXPECT_FLOAT_EQ (quiet[1], -0.5f);
}

TEST (FloatArray, LocalMaximaCountPlateausOnceAndNeverAtTheEnds)
{
    struct Case
    {
        std::vector<float> values;
        std::vector<int> maxima;
    };

    // A plateau is reported at the middle of its first and last index, in whole numbers: indices 1
    // to 3 give 2, and 1 to 2 give 1. It counts when the values rise into it and fall after it, so
    // a run touching either end has no maximum.
    const std::vector<Case> cases {
        { { 0, 1, 0 }, { 1 } },
        { { 0, 1, 1, 1, 0 }, { 2 } },
        { { 0, 1, 1, 0 }, { 1 } },          // an even plateau rounds down
        { { 0, 2, 1, 2, 0 }, { 1, 3 } },
        { { 1, 0, 1 }, {} },
        { { 0, 1, 2 }, {} },                // rising to the last element
        { { 0, 1, 1, 1 }, {} },             // a plateau that reaches the end
        { { 0, 1, 1, 2, 0 }, { 3 } },       // a shoulder is not a maximum
        { { 5, 1 }, {} },
        { { 0, 3, 1, 3, 3, 1, 0, 4, 0 }, { 1, 3, 7 } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (as_vector (FloatArray::find_idxs_of_local_maxima (FloatArray::Floats (c.values.data(), int (c.values.size())))),
                   c.maxima)
            << "for " << ::testing::PrintToString (c.values);
}

TEST (FloatArray, SortedIndicesAreStableAndTolerateNaN)
{
    // The result lists source positions in ascending order of value, not the rank of each element:
    // the smallest value sits at index 1, then 2, then 0. Ranks would read 2, 0, 1.
    EXPECT_EQ (as_vector (FloatArray::get_sorted_idx (floats ({ 3, 1, 2 }))), (std::vector<int> { 1, 2, 0 }));
    EXPECT_EQ (as_vector (FloatArray::get_sorted_idx (floats ({ 1, 1 }))), (std::vector<int> { 0, 1 }));
    // The two 0.5 values keep their original order, index 0 before index 2.
    EXPECT_EQ (as_vector (FloatArray::argsort (floats ({ 0.5f, -1, 0.5f, -2 }))), (std::vector<int> { 3, 1, 0, 2 }));
    EXPECT_TRUE (FloatArray::get_sorted_idx ({}).isEmpty());

    // NaN must not break the sort's ordering contract; it goes last.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    FloatArray::Floats mixed;
    // Every seventh element is NaN, 29 in all. The other values repeat after 101 steps, so the
    // data also holds ties that test stability.
    for (int i = 0; i < 200; ++i)
        mixed.add (i % 7 == 0 ? nan : float ((i * 37) % 101));
    const auto order = FloatArray::get_sorted_idx (mixed);
    // The loop below indexes through the order, so a wrong size has to end the test here.
    ASSERT_EQ (order.size(), mixed.size());
    for (int i = 1; i < order.size(); ++i)
    {
        const float a = mixed[order[i - 1]], b = mixed[order[i]];
        // Once a NaN appears its successor must be one too, which over the whole array proves that
        // they come last. The single step from a number to a NaN needs no check.
        if (std::isnan (a))
            EXPECT_TRUE (std::isnan (b));
        else if (! std::isnan (b))
            EXPECT_TRUE (a < b || (a == b && order[i - 1] < order[i]));
    }
}

TEST (FloatArray, WindowsArePeriodic)
{
    // Periodic means the period is n, not n - 1: four points give 0, 0.5, 1, 0.5, and the closing
    // 0 would be the next window's first point. A symmetric window would end in 0.
    const auto hann = FloatArray::create_hann (4);
    ASSERT_EQ (hann.size(), 4);
    EXPECT_FLOAT_EQ (hann[0], 0.0f);
    EXPECT_NEAR (hann[1], 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ (hann[2], 1.0f);
    EXPECT_NEAR (hann[3], 0.5f, 1e-6f);

    // The second argument is the peak height: the middle point is sin(pi / 2) * 0.5.
    const auto sine = FloatArray::create_sine_win (2, 0.5f);
    ASSERT_EQ (sine.size(), 2);
    EXPECT_FLOAT_EQ (sine[0], 0.0f);
    EXPECT_FLOAT_EQ (sine[1], 0.5f);

    // The squared unit sine window is the Hann window, which the analysis relies on.
    const auto hann_big = FloatArray::create_hann (2048);
    const auto sine_big = FloatArray::create_sine_win (2048, 1.0f);
    // The odd step samples both even and odd positions across the window without checking all
    // 2048.
    for (int i = 0; i < 2048; i += 97)
        EXPECT_FLOAT_EQ (hann_big[i], sine_big[i] * sine_big[i]);

    // A size of zero or below gives an empty window.
    EXPECT_TRUE (FloatArray::create_hann (0).isEmpty());
    EXPECT_TRUE (FloatArray::create_sine_win (-3, 1.0f).isEmpty());
}

TEST (FloatArray, PaddingAndSums)
{
    EXPECT_EQ (as_vector (FloatArray::pad_back (floats ({ 1, 2 }), 2)), (std::vector<float> { 1, 2, 0, 0 }));
    // A negative padding count adds nothing and does not trim the array.
    EXPECT_EQ (as_vector (FloatArray::pad_back (floats ({ 1, 2 }), -3)), (std::vector<float> { 1, 2 }));
    EXPECT_EQ (as_vector (FloatArray::pad_front_and_back (floats ({ 1 }), 1)), (std::vector<float> { 0, 1, 0 }));
    EXPECT_EQ (as_vector (FloatArray::pad_front_and_back (floats ({ 1 }), -1)), (std::vector<float> { 1 }));

    // The sum is as long as the shorter input, so the unmatched 3 is dropped and adding an empty
    // array gives an empty result.
    EXPECT_EQ (as_vector (FloatArray::add (floats ({ 1, 2, 3 }), floats ({ 10, 20 }))), (std::vector<float> { 11, 22 }));
    EXPECT_TRUE (FloatArray::add (floats ({ 1 }), {}).isEmpty());

    // The inputs stay as they were.
    const auto a = floats ({ 1, 2 });
    (void) FloatArray::pad_front_and_back (a, 3);
    EXPECT_EQ (as_vector (a), (std::vector<float> { 1, 2 }));
}

} // namespace
} // namespace tlvn
