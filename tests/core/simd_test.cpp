// The check state is per process, and every test runs in a process of its own, so each test
// meets the checks not yet run.

#include "core/simd.h"

#include "core/the_log.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tlvn
{
namespace simd_test
{

int count_containing (const juce::StringArray& lines, const juce::String& text)
{
    int count = 0;
    for (const auto& line : lines)
        count += line.contains (text) ? 1 : 0;
    return count;
}

TEST (SIMD, AllChecksPassOnceEvenWithSeveralProcessors)
{
    test::LogCapture log;
    const Logging first_processor (1);
    const Logging second_processor (2);

    SIMD::run_checks (&first_processor);
    SIMD::run_checks (&second_processor);

    EXPECT_TRUE (SIMD::_has_performed_checks);
    EXPECT_FALSE (SIMD::_has_errors);
    EXPECT_EQ (SIMD::_nbr_checks_performed, SIMD::nbr_checks);

    const auto lines = log.new_lines();
    EXPECT_TRUE (log.static_errors().isEmpty()) << log.static_errors().joinIntoString ("\n");
    EXPECT_EQ (count_containing (lines, "ERROR"), 0);
    ASSERT_EQ (count_containing (lines, "Performed"), 1);
    EXPECT_EQ (count_containing (lines, " [ STATIC ] (-) Performed 23 SIMD checks w/o any issue."), 1);
}

TEST (SIMD, FailedCheckIsLoggedAndEveryProcessorReportsIt)
{
    test::LogCapture log;

    EXPECT_FALSE (SIMD::check_condition (false, "broken lane"));
    EXPECT_TRUE (SIMD::check_condition (true, "working lane"));
    EXPECT_EQ (SIMD::_nbr_checks_performed, 2);
    EXPECT_TRUE (SIMD::_has_errors);
    EXPECT_EQ (log.static_errors(), juce::StringArray ("error when running SIMD check: broken lane"));

    const Logging first_processor (1);
    const Logging second_processor (2);
    SIMD::run_checks (&first_processor);
    SIMD::run_checks (&second_processor);

    const auto lines = log.new_lines();
    EXPECT_EQ (count_containing (lines, "Performed"), 0);
    EXPECT_EQ (count_containing (lines, "(1) ERROR - Implementation error(s) in SIMD. "), 1);
    EXPECT_EQ (count_containing (lines, "(2) ERROR - Implementation error(s) in SIMD. "), 1);
    // Only the injected failure: the real checks still pass.
    EXPECT_EQ (log.static_errors().size(), 1);
}

TEST (SIMD, FastHannStaysWithinTheCheckLimit)
{
    const double deviation = SIMD::fast_hann_pm_max_deviation();
    EXPECT_GT (deviation, 0.010);
    EXPECT_LT (deviation, 0.011);
    EXPECT_LE (deviation, SIMD::fast_hann_pm_limit);

    // Ends, centre and symmetry of the window.
    const auto y = SIMD::fast_hann_pm (Vec4f (-1.0f, 0.0f, 1.0f, 0.5f));
    EXPECT_NEAR (y[0], 0.0f, 1e-6f);
    EXPECT_NEAR (y[1], 1.0f, 1e-6f);
    EXPECT_NEAR (y[2], 0.0f, 1e-6f);
    EXPECT_FLOAT_EQ (SIMD::fast_hann_pm (Vec4f (-0.5f))[0], y[3]);
}

TEST (SIMD, ConstantsHoldTheirValuesInEveryLane)
{
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ (simd_one[lane], 1.0f);
        EXPECT_EQ (simd_two[lane], 2.0f);
        EXPECT_EQ (simd_0418946[lane], 0.41894633f);
    }
}

TEST (SIMD, PrimitivesKeepLaneOrderAndEdgeValues)
{
    // Lanes must not be swapped by construction or read-back.
    const Vec4f v (1.0f, 2.0f, 3.0f, 4.0f);
    const Vec4i i (1, 2, 3, 4);
    for (int lane = 0; lane < 4; ++lane)
    {
        EXPECT_EQ (v[lane], float (lane + 1));
        EXPECT_EQ (i[lane], lane + 1);
    }

    // Halves go to the even neighbour, on SSE and lane by lane alike.
    EXPECT_TRUE (all_equal (to_nearest_int (Vec4f (0.5f, 1.5f, -0.5f, -2.5f)), Vec4i (0, 2, 0, -2)));
    EXPECT_TRUE (all_equal (truncate_to_int (Vec4f (-0.9f, 0.9f, -1.0f, 1e6f)), Vec4i (0, 0, -1, 1000000)));

    // Negation and abs touch only the sign.
    const auto negated = -Vec4f (0.0f, -0.0f, 1.0f, -1.0f);
    EXPECT_TRUE (std::signbit (negated[0]));
    EXPECT_FALSE (std::signbit (negated[1]));
    EXPECT_FALSE (std::signbit (abs (Vec4f (-0.0f))[0]));

    // The refined reciprocal estimate is close to a division.
    const auto r = reciprocal_estimate (Vec4f (3.0f, 0.25f, 1000.0f, -7.0f));
    const float expected[] = { 1.0f / 3.0f, 4.0f, 0.001f, -1.0f / 7.0f };
    for (int lane = 0; lane < 4; ++lane)
        EXPECT_NEAR (r[lane], expected[lane], std::abs (expected[lane]) * 1e-3f);
}

} // namespace
} // namespace tlvn
