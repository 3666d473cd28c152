// The micro-looper block registered into a chain definition of the test's own: density timings,
// the looper that exists only while inserted, the mix, and the grid's position function read
// from another thread while the audio thread runs.

#include "blocks/fx_loophole_block.h"
#include "support/allocation_counter.h"
#include "support/block_robustness.h"
#include "support/test_blocks.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace tlvn
{
namespace loophole_block_test
{

// Inserts one micro-looper block by hand, feeds it seeded noise in small pieces and reads the
// looper's lines or its grid positions between the pieces. The looper exists from _before_insert
// to _after_remove, and each insertion brings a new one, so pointers and line references hold only
// for one insertion. Most tests play both sides on one thread; one test reads positions while a
// second thread processes. The last lines hand the same definition to the shared robustness tests.
std::shared_ptr<BlockChainDef> make_loop_def()
{
    auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
    def->_current_category = "DELAYS";
    // The second argument comes first in the parameter ids, as in z02_00_fx1_Loophole_1_Wet, while
    // the block itself is still found as Loophole_1.
    def->add<FxLoophole> (2, "z02_00");
    def->add_all_param_defs();
    return def;
}

struct Loophole : ::testing::Test
{
    test::StripFixture f { make_loop_def() };
    FxLoophole& a = f.block<FxLoophole> ("Loophole_1");

    void TearDown() override
    {
        a._after_remove();
        test::run_message_loop_for (5);
    }

    // The same seed gives the same noise, so a test can rebuild the input for comparison. Calls in
    // a loop pass their counter as the seed, as otherwise the same 32 samples would repeat.
    std::vector<float> run (int n, float level, int seed = 1)
    {
        juce::Random random (seed);
        std::vector<float> l ((size_t)n), r ((size_t)n);
        for (int i = 0; i < n; ++i)
            l[(size_t)i] = r[(size_t)i] = level * (2.0f * random.nextFloat() - 1.0f);
        test::run_block_in_pieces (a, l.data(), r.data(), n);
        return l;
    }
};

TEST_F (Loophole, IdentityAndRows)
{
    const auto info = FxLoophole::get_block_type_info();
    EXPECT_EQ (info.name, "LOOPHOLE");
    EXPECT_EQ (info.type_id, "Loophole");
    EXPECT_EQ (a.get_layout_id(), "LoopholeWidget");
    EXPECT_EQ (a.get_tail_length_in_s(), 120.0f);
    EXPECT_NEAR (f.param ("z02_00_fx1_Loophole_1_Decay")->value->get_ranged_value(), 0.8f, 1e-5f);
    EXPECT_NEAR (f.param ("z02_00_fx1_Loophole_1_Dense")->value->get_ranged_value(), 0.5f, 1e-6f);
    EXPECT_EQ (f.param ("z02_00_fx1_Loophole_1_Reverse")->value->get_ranged_value(), 0.0f);
}

// At density 1 the gain is (829.4 + 946) / 5676, about 0.313. At density 0 the same formula would
// give (9750 + 100) / 600, about 16.4, so the expected 1 shows the gain held at its upper limit.
TEST_F (Loophole, DensityEndsGiveTheirTimingsAndGainAndTheSameAfterReinsert)
{
    struct Row
    {
        float dense, e, d, gain;
    };
    for (const auto& row : { Row { 0.0f, 100.0f, 7500.0f, 1.0f },
                             Row { 1.0f, 946.0f, 638.0f, (1.3f * 638.0f + 946.0f) / (6.0f * 946.0f) } })
    {
        f.set_01 ("z02_00_fx1_Loophole_1_Dense", row.dense);
        a._before_insert();
        run (64, 0.1f);
        auto looper = a._looper.get();
        EXPECT_FLOAT_EQ (looper->last_e, row.e) << row.dense;
        EXPECT_FLOAT_EQ (looper->last_d, row.d) << row.dense;
        EXPECT_NEAR (MicroLooper::level_for (row.e, row.d), row.gain, 1e-5f) << row.dense;
        // Collects each left line's four timings, to be compared exactly with those of the next
        // looper: they must follow from the density and not from what ran before.
        std::vector<float> first;
        for (const auto& line : looper->left)
            first.insert (first.end(), { line.hold_ms, line.fade_ms, line.gap_ms, line.pause_ms });

        a._after_remove();
        a._before_insert();
        run (64, 0.1f);
        std::vector<float> again;
        for (const auto& line : a._looper.get()->left)
            again.insert (again.end(), { line.hold_ms, line.fade_ms, line.gap_ms, line.pause_ms });
        EXPECT_EQ (first, again) << row.dense;
        EXPECT_NE (a._looper.get(), looper);
        a._after_remove();
    }
}

TEST_F (Loophole, WetZeroPassesTheInputAndNothingWithoutALooper)
{
    StereoBuffer untouched (32);
    untouched.left()[0] = 1.0f;
    a._process (untouched, 32);
    a._reset_audio();
    EXPECT_EQ (untouched.left()[0], 1.0f);
    // Without a looper the position list is empty, not filled with -1 entries, so a reader must
    // check its size first.
    EXPECT_TRUE (a.get_positions (6).isEmpty());

    f.set_01 ("z02_00_fx1_Loophole_1_Wet", 0.0f);
    a._before_insert();
    // Seeded like the run below, it replays that run's input sample by sample; the expression in
    // the loop has to match the one in run() for the exact comparison to hold.
    juce::Random same (3);
    const auto out = run (48000, 0.5f, 3);
    for (int i = 0; i < 48000; ++i)
    {
        const float x = 0.5f * (2.0f * same.nextFloat() - 1.0f);
        ASSERT_EQ (out[(size_t)i], x) << i;
    }
}

TEST_F (Loophole, PositionsRunLeftToRightAndRightToLeftWhenReversed)
{
    f.set_01 ("z02_00_fx1_Loophole_1_Dense", 1.0f);
    for (const int rev : { 0, 1 })
    {
        // Set before the insertion, so that the very first slice already has the wanted direction.
        f.set_01 ("z02_00_fx1_Loophole_1_Reverse", (float)rev);
        a._before_insert();
        // Follow line 0 through its first slice, 32 samples at a time.
        std::vector<int> seen;
        // Gives up after 4500 pieces, which is 3 s at 48 kHz.
        for (int k = 0; k < 48000 / 32 * 3; ++k)
        {
            run (32, 0.2f, k);
            const auto p = a.get_positions (6);
            ASSERT_EQ (p.size(), MicroLooper::looper_count);
            // Notes a cell only when it changes, and leaves out values outside the grid, such as
            // the -1 of a line that is not playing.
            if (juce::isPositiveAndBelow (p[0], 6) && (seen.empty() || seen.back() != p[0]))
                seen.push_back (p[0]);
            // Stops at the end of the first slice; the next one would start again at the first
            // cell and break the run of single steps.
            if (! seen.empty() && p[0] == -1)
                break;
        }
        ASSERT_GE (seen.size(), 5u) << rev;
        // Each step must be exactly one cell, so a skipped cell fails as well as a wrong
        // direction.
        for (size_t i = 1; i < seen.size(); ++i)
            EXPECT_EQ (seen[i] - seen[i - 1], rev == 1 ? -1 : 1) << rev;
        a._after_remove();
    }
}

TEST_F (Loophole, ReverseTakesEffectAtTheNextSlice)
{
    f.set_01 ("z02_00_fx1_Loophole_1_Dense", 1.0f);
    a._before_insert();
    auto looper = a._looper.get();
    // Stays valid through the whole test because the block is not removed before TearDown.
    auto& line = looper->left[0];
    // Into the first slice of line 0.
    for (int k = 0; k < 3000 && line.activity.load() == 0; ++k)
        run (32, 0.2f, k);
    ASSERT_GT (line.activity.load(), 0);
    f.set_01 ("z02_00_fx1_Loophole_1_Reverse", 1.0f);
    // One piece is enough for the block to see the new setting while the slice is still running.
    run (32, 0.2f);
    EXPECT_FALSE (line.reversed_slice.load()) << "the running slice keeps its direction";
    for (int k = 0; k < 20000 && ! line.reversed_slice.load(); ++k)
        run (32, 0.2f, k);
    EXPECT_TRUE (line.reversed_slice.load()) << "the next slice plays reversed";
}

TEST_F (Loophole, PositionsReadFromAnotherThreadWhileTheAudioThreadRuns)
{
    a._before_insert();
    f.set_01 ("z02_00_fx1_Loophole_1_Dense", 1.0f);
    std::atomic<bool> stop { false };
    std::thread audio (
        [&]
        {
            StereoBuffer io (32);
            juce::Random random (9);
            while (! stop.load())
            {
                for (int i = 0; i < 32; ++i)
                    io.left()[i] = io.right()[i] = random.nextFloat() - 0.5f;
                a._process (io, 32);
            }
        });
    // Only counted, not checked, since how many lines are lit at a read depends on how the two
    // threads are timed.
    int lit = 0;
    for (int k = 0; k < 2000; ++k)
        for (const int p : a.get_positions (6))
            lit += juce::isPositiveAndBelow (p, 6) ? 1 : 0;
    // The thread has to be stopped and joined before the test ends, because TearDown removes the
    // looper it processes.
    stop.store (true);
    audio.join();
    SUCCEED() << lit;
}

TEST_F (Loophole, ProcessingAllocatesNothing)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    // Creating the looper is part of the insertion and must stay outside the counted processing.
    a._before_insert();
    EXPECT_EQ (test::allocations_while_processing ({ &a }), 0);
}

test::ProcessorUnderTest loophole_under_test()
{
    return test::block_under_test (make_loop_def, "Loophole_1",
                                   test::param_ids ("z02_00_fx1_Loophole_1_", { "Dense", "Decay", "Wet", "Reverse" }),
                                   true);
}

const test::RobustnessRows rows {
    { "FxLoophole", loophole_under_test, 20.0f, 1.0e7f },
};

} // namespace
} // namespace tlvn
