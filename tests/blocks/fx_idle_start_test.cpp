// The effect chain's held effects (those an effect holder runs) from their insertion on, in a
// chain definition of the test's own at a host rate: silence leaves them idle, and their first
// sound meets them as the insertion left them, however long the silence before it was.

#include "blocks/fx_chorus_block.h"
#include "blocks/fx_clouds_block.h"
#include "blocks/fx_delay_block.h"
#include "blocks/fx_grains_block.h"
#include "blocks/fx_phaser_block.h"
#include "blocks/fx_reverb_block.h"
#include "blocks/fx_shimmer_block.h"
#include "dsp/shimmer.h"
#include "support/shimmer_fixture.h"
#include "support/test_blocks.h"
#include "support/test_environment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace tlvn
{
namespace fx_idle_start_test
{

std::shared_ptr<BlockChainDef> make_held_fx_def()
{
    auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
    def->_current_category = "REVERBS";
    def->add<FxShimmerBlock> (1, {});
    def->add<FxCloudsBlock> (1, {});
    def->add<FxReverbBlock> (1, {});
    def->_current_category = "DELAYS";
    def->add<FxGrainsBlock> (1, {});
    def->add<FxDelayBlock> (1, {});
    def->_current_category = "MOD FX";
    def->add<FxPhaserBlock> (1, {});
    def->add<FxChorusBlock> (1, {});
    def->add_all_param_defs();
    return def;
}

const char* const held_effects[] { "ShimmerFx", "CloudsFx", "ReverbFx", "GrainFx", "DelayFx", "PhaserFx", "ChorusFx" };

/** The holder running the block's effect: kept for the block's life, or published while the
    block is inserted. */
std::shared_ptr<FxHolder> holder_of (VoiceBlock& b)
{
    if (auto* kept = dynamic_cast<HolderBlock*> (&b))
        return kept->_holder;
    if (auto* shimmer = dynamic_cast<FxShimmerBlock*> (&b))
        return shimmer->_holder.get();
    if (auto* clouds = dynamic_cast<FxCloudsBlock*> (&b))
        return clouds->_holder.get();
    if (auto* grains = dynamic_cast<FxGrainsBlock*> (&b))
        return grains->_holder.get();
    return nullptr;
}

/** One effect inserted through its strip into a chain at `rate`, the chain run as the
    instance's effect chain runs it, in chunks of 32. */
struct InsertedEffect
{
    InsertedEffect (const juce::String& iid, double rate)
        : block (f.block<VoiceBlock> (iid))
    {
        f.chain->set_sample_rate (rate);
        f.append (iid); // an append sets the block's defaults
        f.set_01 ("fx1_" + iid + "_Wet", 1.0f);
    }

    ~InsertedEffect()
    {
        f.strip->user_action_remove_all();
        test::run_message_loop_for (5);
    }

    /** n samples of silence, or of a 220 Hz tone when `tone`; the chain's output appended. */
    void run (int n, bool tone = false)
    {
        for (int done = 0; done < n; done += 32)
        {
            for (int i = 0; i < 32; ++i)
            {
                const float v = tone ? 0.3f * (float) std::sin (0.0288 * (double) (done + i)) : 0.0f;
                io.left()[i] = v;
                io.right()[i] = -v;
            }
            f.chain->process (io, 32, 1.0f);
            out.insert (out.end(), io.left(), io.left() + 32);
            out.insert (out.end(), io.right(), io.right() + 32);
        }
    }

    /** Silence until the shimmer's convolution holds the embedded response, which it can take
        up only while idle; at once for the other effects. */
    bool run_until_ready()
    {
        auto* shimmer = dynamic_cast<FxShimmerBlock*> (&block);
        if (shimmer == nullptr)
            return true;
        const auto reverb = shimmer->get_shimmer();
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (test::hang_guard_ms);
        while (reverb->conv->convolution.getCurrentIRSize() <= 40000)
        {
            if (std::chrono::steady_clock::now() > until)
                return false;
            run (32);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        return true;
    }

    test::StripFixture f { make_held_fx_def() };
    VoiceBlock& block;
    StereoBuffer io { 32 };
    std::vector<float> out;
};

TEST (FxIdleStart, SilenceAfterAnInsertionAHostPreparationOrAPanicLeavesEveryHeldEffectIdle)
{
    for (const auto* type : held_effects)
        for (const double rate : { 44100.0, 96000.0 })
        {
            const auto iid = juce::String (type);
            InsertedEffect e (iid, rate);
            const auto holder = holder_of (e.block);
            ASSERT_NE (holder, nullptr) << iid;

            e.run ((int) (0.5 * rate));
            EXPECT_TRUE (holder->is_reset) << iid << " at " << rate << ": run on silence after its insertion";

            // A host's new preparation ends in a reset of every block, as a panic does.
            e.f.chain->set_sample_rate (rate == 44100.0 ? 48000.0 : 44100.0);
            e.f.chain->panic();
            e.run (4800);
            EXPECT_TRUE (holder->is_reset) << iid << " at " << rate << ": run on silence after a reset";

            // The silence was skipped, not cut: a sound still starts the effect at once.
            e.run (32, true);
            EXPECT_FALSE (holder->is_reset) << iid;
        }
}

TEST (FxIdleStart, AnIdleShimmerTakesUpItsResponseWithoutASound)
{
    InsertedEffect e ("ShimmerFx", 96000.0);
    ASSERT_TRUE (e.run_until_ready()) << "the response never reached an idle reverb";
    EXPECT_TRUE (holder_of (e.block)->is_reset);
    // Resampled from 44.1 kHz to the chain's 96 kHz.
    EXPECT_NEAR (dynamic_cast<FxShimmerBlock&> (e.block).get_shimmer()->conv->convolution.getCurrentIRSize(),
                 41531.0 * 96000.0 / 44100.0, 8.0);
}

TEST (FxIdleStart, TheFirstSoundMeetsTheEffectAsItsInsertionLeftItHoweverLongTheSilenceBefore)
{
    // The grain effect draws from a generator seeded per instance: two instances never agree.
    for (const auto* type : held_effects)
    {
        if (juce::String (type) == "GrainFx")
            continue;
        const auto iid = juce::String (type);
        const auto render = [&iid] (double silence_s) {
            InsertedEffect e (iid, 48000.0);
            EXPECT_TRUE (e.run_until_ready()) << iid;
            e.run ((int) (silence_s * 48000.0));
            e.out.clear();
            e.run (9600, true);
            e.run (24000);
            return e.out;
        };
        const auto soon = render (0.1);
        const auto late = render (1.5);
        ASSERT_EQ (soon.size(), late.size());
        size_t first_difference = soon.size();
        for (size_t i = 0; i < soon.size() && first_difference == soon.size(); ++i)
            if (soon[i] != late[i])
                first_difference = i;
        EXPECT_EQ (first_difference, soon.size()) << iid << ": the renders part at sample " << first_difference / 64 * 32;

        float peak = 0.0f;
        for (const float v : soon)
            peak = std::max (peak, std::abs (v));
        EXPECT_GT (peak, 1.0e-5f) << iid << " sounds"; // the shimmer builds up slowly
    }
}

} // namespace fx_idle_start_test
} // namespace tlvn
