/*
 * Checks how raw values are kept in slots, mapped through an optional curve and then an optional
 * block chain, and gathered into one aggregate. ChainFixture builds the mapper over the fixture's
 * synthesizer. Polarity and sample rate set on the mapper are handed on to the attached chain,
 * whichever comes first, the setting or the attaching. The last test swaps curves while a second
 * thread keeps mapping.
 */
#include "modulation/mod_src_mapper_chain.h"
#include "support/allocation_counter.h"
#include "support/fake_mod_src.h"
#include "support/mapper_fixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace tlvn
{
namespace mapper_chain_test
{

struct ChainFixture : test::MapperFixture
{
    ModSrcMapperChain& make (int num_voices = 24)
    {
        mapper = std::make_unique<ModSrcMapperChain> (&synth, num_voices, &owner);
        return *mapper;
    }

    // The mapper keeps a pointer to owner, so owner is declared first and outlives it.
    test::FakeModSrc owner;
    std::unique_ptr<ModSrcMapperChain> mapper;
};

TEST (ModSrcMapperChain, SlotsPassRawWithoutCurveOrChainAndThroughThemWithOnes)
{
    ChainFixture f;
    auto& m = f.make();
    // 24 voices take slots 0 to 23; slot 24 serves calls without a voice, made with a null
    // pointer.
    EXPECT_EQ (m.get_num_slots(), 25);
    EXPECT_EQ (m.get_owner(), &f.owner);
    m.set_slot (3, 0.4f);
    m.set_slot (24, 0.7f);
    EXPECT_EQ (m.map_slot (3, &f.synth.voice (3)), 0.4f);
    EXPECT_EQ (m.map_slot (24, nullptr), 0.7f);
    EXPECT_EQ (m.slot_of (nullptr), 24);

    // Out-of-range slots are neither written nor read.
    m.set_slot (25, 1.0f);
    m.set_slot (-1, 1.0f);
    EXPECT_EQ (m.get_slot (25), 0.0f);
    test::Voices stray (1);
    stray[0]->_index = 30;
    EXPECT_EQ (m.slot_of (stray[0]), -1);

    // Curve first, then the chain.
    juce::ValueTree tree ("EXP");
    tree.setProperty ("Curve", juce::Array<juce::var> { "LINEAR_CURVE_ID", 2, 0.0, 0.0, 1.0, 0.5 }, nullptr);
    m.set_curve (std::make_shared<LinearCurve> (tree, nullptr, "Curve"));
    auto& chain = *f.environment.exp_chains[0];
    m.set_blockchain (f.environment.exp_chains[0]);
    EXPECT_EQ (chain.get_mapper_chain(), &m);
    f.append (chain, "GainTest_1");
    f.set (f.block (chain, "GainTest_1")->get_specific_param_id ("Gain"), 3.0f);
    // The curve turns 1.0 into 0.5 and the gain of 3 makes it 1.5. With the chain first, the curve
    // would clamp 3 to 1 and the result would be 0.5.
    m.set_slot (3, 1.0f);
    EXPECT_FLOAT_EQ (m.map_slot (3, &f.synth.voice (3)), 1.5f);

    m.set_bipolar (true);
    // Bipolar 0 becomes 0.5 for the table and reads entry 63: 63/127 * 0.5 = 0.248, moved back to
    // -0.504, times 3 is -1.512.
    m.set_slot (3, 0.0f);
    EXPECT_FLOAT_EQ (m.map_slot (3, &f.synth.voice (3)), (63.0f / 127.0f * 0.5f * 2.0f - 1.0f) * 3.0f)
        << "the curve's bipolar form";

    m.set_curve (nullptr);
    EXPECT_FALSE (m.has_curve());
}

TEST (ModSrcMapperChain, AttachingTellsEveryBlockTheFlagAndTheRateOnlyOnceKnown)
{
    ChainFixture f;
    auto& m = f.make();
    auto chain = f.environment.exp_chains[1];
    auto amt = f.block<ModSysAmtBlock> (*chain, "ModSysAmt_2"); // in the pool, not in the sequence
    m.set_bipolar (true);
    m.set_blockchain (chain);
    EXPECT_TRUE (amt->is_bipolar());
    EXPECT_EQ (chain->_sample_rate, 48000.0) << "no rate known yet: the chain keeps its own";

    m.set_bipolar (false);
    EXPECT_FALSE (amt->is_bipolar());
    m.set_sample_rate (44100.0);
    EXPECT_EQ (chain->_sample_rate, 44100.0);

    ModSrcMapperChain second (&f.synth, 24, &f.owner);
    second.set_sample_rate (96000.0);
    second.set_blockchain (f.environment.exp_chains[2]);
    EXPECT_EQ (f.environment.exp_chains[2]->_sample_rate, 96000.0);
}

TEST (ModSrcMapperChain, AggregatesKeepTheLargestOrTheLargestMagnitude)
{
    // Unipolar takes the largest value but starts from 0, so -0.2 and -0.1 give 0. Bipolar
    // compares magnitudes and returns the winner with its sign.
    const struct
    {
        bool bipolar;
        std::vector<float> values;
        float expected;
    } cases[] = {
        { true, { 0.3f, -0.6f }, -0.6f },
        { true, { 0.3f, -0.6f, 0.5f }, 0.5f },
        { true, { -0.2f, 0.2f }, 0.2f },
        { false, { -0.2f, -0.1f }, 0.0f },
        { false, { 0.2f, 0.7f, 0.4f }, 0.7f },
        { true, {}, 0.0f },
    };
    for (const auto& c : cases)
    {
        // Each row gets a new fixture, since voices started for one row would still count in the
        // next.
        ChainFixture f;
        auto& m = f.make();
        m.set_bipolar (c.bipolar);
        for (size_t i = 0; i < c.values.size(); ++i)
        {
            f.synth.start ((int) i * 2);
            m.set_slot ((int) i * 2, c.values[i]);
        }
        m.set_slot (1, 5.0f); // a silent voice does not count
        EXPECT_FLOAT_EQ (m.get_agg_value(), c.expected) << c.bipolar << " " << c.values.size();
    }
}

TEST (ModSrcMapperChain, CurvesSwappedDuringPlaybackNeverFreeOnTheAudioThread)
{
    ChainFixture f;
    auto& m = f.make();
    m.set_blockchain (f.environment.exp_chains[0]);
    f.append (*f.environment.exp_chains[0], "ModSysAmt_1");
    juce::ValueTree tree ("SETUP");

    std::atomic<bool> stop { false };
    std::atomic<long long> allocations { 0 }, frees { 0 };
    std::thread audio ([&] {
        // Built on the audio thread, so that the curves allocated by the test's thread do not
        // count.
        test::AllocationCounter counter;
        float sum = 0.0f;
        while (! stop.load())
            for (int v = 0; v < 24; ++v)
                sum += m.map_slot (v, &f.synth.voice (v));
        allocations = counter.allocations();
        frees = counter.frees();
        juce::ignoreUnused (sum);
    });

    for (int i = 0; i < 200; ++i)
    {
        // The curve from the round before follows this same property, so this line replaces its
        // table during playback, and the next one replaces the curve itself.
        tree.setProperty ("Curve", juce::Array<juce::var> { "LINEAR_CURVE_ID", 2, 0.0, 0.0, 1.0, i / 200.0 }, nullptr);
        m.set_curve (std::make_shared<LinearCurve> (tree, nullptr, "Curve"));
        m.set_slot (0, float (i) / 200.0f);
    }
    stop = true;
    audio.join();
    EXPECT_EQ (allocations.load(), 0);
    EXPECT_EQ (frees.load(), 0);
}

} // namespace
} // namespace tlvn
