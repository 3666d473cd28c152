/*
 * Checks the defaults of Decomposer and that its optional hooks, once set, receive progress and
 * decide the abort state.
 */
#include "resynth/decomposer.h"

#include <gtest/gtest.h>

namespace tlvn
{
namespace decomposer_test
{

TEST (Decomposer, EmptyHooksNeverAbortAndReportNothing)
{
    Decomposer engine;
    EXPECT_EQ (engine.log_target, nullptr);
    EXPECT_EQ (engine.max_iterations, 2000);
    EXPECT_EQ (engine.stft_order, 11);
    EXPECT_EQ (engine.stft_overlap, 2);
    EXPECT_FALSE (engine.is_aborted());
    // With no hook set this call must simply return.
    engine.report_progress (0.5);

    // Starts at a value never reported, so 0.25 proves the hook ran.
    double seen = -1.0;
    engine.on_progress = [&seen] (double fraction) { seen = fraction; };
    engine.should_abort = [] { return true; };
    engine.report_progress (0.25);
    EXPECT_EQ (seen, 0.25);
    EXPECT_TRUE (engine.is_aborted());
}

} // namespace
} // namespace tlvn
