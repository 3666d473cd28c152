// The large reverb block, registered into a chain definition of the test's own: its memory exists
// only while it is inserted.

#include "blocks/fx_clouds_block.h"
#include "dsp/clouds_reverb.h"
#include "dsp/reverb_network.h"
#include "support/allocation_counter.h"
#include "support/block_robustness.h"
#include "support/test_blocks.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tlvn
{
namespace clouds_block_test
{

// Drives a reverb block directly through insert, processing, removal and reinsertion. The chain
// definition built here goes into a strip fixture, which hands the tests one block by its instance
// id. _before_insert has to come before anything that reaches through _holder, and _after_remove
// empties it again. Audio runs in place in pieces of 32 samples, and the row at the end passes the
// same block to the shared robustness checks.
std::shared_ptr<BlockChainDef> make_clouds_def()
{
    auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
    def->_current_category = "REVERBS";
    def->add<FxCloudsBlock> (2, {});
    def->add_all_param_defs();
    return def;
}

struct CloudsBlock : ::testing::Test
{
    test::StripFixture f { make_clouds_def() };
    FxCloudsBlock& a = f.block<FxCloudsBlock> ("CloudsFx_1");

    void TearDown() override
    {
        // Runs also after a test that never inserted the block, so removal has to accept an empty
        // holder.
        a._after_remove();
        test::run_message_loop_for (5);
    }

    // Needs a preceding _before_insert, because an empty holder would be dereferenced here.
    CloudsReverb& reverb() { return *std::dynamic_pointer_cast<CloudsReverb> (a._holder.get()->fx); }

    /** n samples of noise (or silence) through the block in pieces of 32; the left channel out. */
    std::vector<float> run (int n, float level)
    {
        std::vector<float> l ((size_t) n), r ((size_t) n);
        // The fixed seed gives the same noise on each call, within half of level either way.
        juce::Random random (3);
        for (int i = 0; i < n; ++i)
            l[(size_t) i] = r[(size_t) i] = level * (random.nextFloat() - 0.5f);
        test::run_block_in_pieces (a, l.data(), r.data(), n);
        return l;
    }
};

TEST_F (CloudsBlock, RowsDefaultsAndTables)
{
    const char* rows[] { "Size", "Space", "Early", "Lush", "Wet" };
    const float defaults[] { 0.7f, 0.3f, 0.5f, 0.5f, 0.5f };
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (f.param (juce::String ("fx1_CloudsFx_1_") + rows[i])->value->get_ranged_value(), defaults[i]) << rows[i];
    // Read before the insert, so the tail length must not depend on the holder.
    EXPECT_EQ (a.get_tail_length_in_s(), 120.0f);

    a._before_insert();
    using T = AudioLib::ValueTables;
    // Index 2000 is the middle of 0 to 4000: a two-octave curve scaled to 0..1 gives (2 - 1) / (4
    // - 1) = 1/3 there.
    EXPECT_NEAR (T::Response2Oct[2000], 1.0 / 3.0, 1e-12);
    for (const auto* table : { &T::Response2Oct, &T::Response6Oct, &T::Response2Dec, &T::Response4Dec })
    {
        EXPECT_EQ ((*table)[0], 0.0);
        EXPECT_NEAR ((*table)[4000], 1.0, 1e-12);
    }
}

TEST_F (CloudsBlock, NeverInsertedPassesAudio)
{
    EXPECT_EQ (a._holder.get(), nullptr);
    std::vector<float> l (320, 0.25f), r (320, -0.25f);
    const auto l0 = l, r0 = r;
    // Without a holder the block must leave both channels bit for bit as they were, and the reset
    // below must cope with the same state.
    test::run_block_in_pieces (a, l.data(), r.data(), 320);
    a._reset_audio();
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);
}

TEST_F (CloudsBlock, InsertedIntoARunningChainRunsAtItsRateAndAReinsertHasNoTail)
{
    a._before_insert();
    EXPECT_EQ (a._holder.get()->sample_rate, 48000.0) << "the chain's rate before the first block";
    f.set_01 ("fx1_CloudsFx_1_Wet", 1.0f);
    run (9600, 1.0f);
    const auto tail = run (4800, 0.0f);
    // Two samples are added so that a zero crossing at one of them does not fail the test.
    EXPECT_GT (std::abs (tail.back()) + std::abs (tail[2400]), 0.0f) << "the reverb rings on";
    EXPECT_FLOAT_EQ (reverb().size, 0.7f);
    EXPECT_FLOAT_EQ (reverb().space, 0.3f);

    const auto first = a._holder.get();
    a._after_remove();
    EXPECT_EQ (a._holder.get(), nullptr);
    a._before_insert();
    EXPECT_NE (a._holder.get(), first);
    // Exact zeros are required: a reused reverb would still ring from the noise above.
    for (const float v : run (4800, 0.0f))
        ASSERT_EQ (v, 0.0f);
}

TEST_F (CloudsBlock, ProcessingAllocatesNothing)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    a._before_insert();
    EXPECT_EQ (test::allocations_while_processing ({ &a }), 0);
}

TEST_F (CloudsBlock, InsertAndRemoveWhileTheAudioThreadRuns)
{
    EXPECT_GT (test::insert_and_remove_while_processing (a, 8, 1), 0);
}

const test::RobustnessRows rows {
    { "FxCloudsBlock",
      []
      {
          return test::block_under_test (make_clouds_def, "CloudsFx_1",
                                         test::param_ids ("fx1_CloudsFx_1_", { "Size", "Space", "Early", "Lush", "Wet" }), true);
      },
      20.0f, 1.0e7f },
};

} // namespace
} // namespace tlvn
