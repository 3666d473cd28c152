/*
 * Checks who owns the samples of a StereoBuffer: an owning buffer starts zeroed, a view writes
 * through to its parent, and a move leaves the source empty.
 */
#include "dsp/stereo_buffer.h"

#include <gtest/gtest.h>

#include <utility>

namespace tlvn
{
namespace stereo_buffer_test
{

TEST (StereoBuffer, OwnedBuffersAreZeroedAndViewsShareTheirSamples)
{
    StereoBuffer owned (32);
    ASSERT_EQ (owned.length, 32);
    EXPECT_TRUE (owned.left_buffer.owns);
    EXPECT_EQ (owned.channels[0], owned.left_buffer.data);
    EXPECT_EQ (owned.channels[1], owned.right_buffer.data);
    EXPECT_NE (owned.left(), owned.right());
    for (int i = 0; i < 32; ++i)
        EXPECT_TRUE (owned.left()[i] == 0.0f && owned.right()[i] == 0.0f);

    {
        // Offset 8 and length 4, so the view's index 0 is sample 8 of the owner and its index 3 is
        // sample 11, the two places read back after the scope.
        auto view = StereoBuffer::view_of (owned, 8, 4);
        EXPECT_FALSE (view.left_buffer.owns);
        EXPECT_EQ (view.length, 4);
        view.left()[0] = 1.0f;
        view.right()[3] = 2.0f;
    } // the view frees nothing

    EXPECT_EQ (owned.left()[8], 1.0f);
    EXPECT_EQ (owned.right()[11], 2.0f);

    // Moving hands the samples over; the source no longer frees them.
    StereoBuffer moved (std::move (owned));
    EXPECT_EQ (moved.left()[8], 1.0f);
    // `channels` repeats the buffers' data pointers, so a move has to keep both in step.
    EXPECT_EQ (moved.channels[0], moved.left_buffer.data);
    EXPECT_EQ (owned.left(), nullptr);
    EXPECT_FALSE (owned.left_buffer.owns);

    moved.clear (100); // limited to the length
    EXPECT_EQ (moved.left()[8], 0.0f);
    EXPECT_EQ (moved.right()[11], 0.0f);
}

} // namespace
} // namespace tlvn
