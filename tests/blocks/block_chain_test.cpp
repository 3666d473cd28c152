#include "blocks/block_chain.h"
#include "support/allocation_counter.h"
#include "support/log_capture.h"
#include "support/test_blocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <thread>
#include <vector>

namespace tlvn
{
namespace block_chain_test
{

using test::GainTestBlock;
using test::PassBlock;
using test::StripFixture;

constexpr int chunk = 32;

/** A chain fed a constant 1.0 in both channels, chunk by chunk. */
struct ChainRun
{
    explicit ChainRun (BlockChain& c)
        : chain (c)
    {
    }

    /** One chunk of 1.0; returns the buffer. */
    StereoBuffer& step (float wet = 1.0f)
    {
        for (int i = 0; i < chunk; ++i)
            buffer.left()[i] = buffer.right()[i] = 1.0f;
        chain.process (buffer, chunk, wet);
        return buffer;
    }

    /** Chunks until every sample of one reads `value` (within rounding); the samples before. */
    int samples_until_all (float value, int max_chunks = 1000)
    {
        int samples = 0;
        for (int c = 0; c < max_chunks; ++c)
        {
            auto& out = step();
            for (int i = 0; i < chunk; ++i, ++samples)
                if (std::abs (out.left()[i] - value) < 1e-6f && std::abs (out.right()[i] - value) < 1e-6f)
                    return samples;
        }
        return -1;
    }

    BlockChain& chain;
    StereoBuffer buffer { chunk };
};

TEST (BlockChain, AnEmptyOnChainPassesItsInput)
{
    StripFixture f;
    ChainRun run (*f.chain);
    const auto& out = run.step();
    for (int i = 0; i < chunk; ++i)
        EXPECT_EQ (out.left()[i], 1.0f);
    EXPECT_EQ (f.chain->get_latest_sequence()->_version, 0);
}

TEST (BlockChain, ABlockSwitchedOffFadesFor20msThenIsResetOnceAndSkipped)
{
    StripFixture f;
    f.append ("GainTest_1");
    f.set_01 ("fx1_GainTest_1_Gain", 0.0f); // the block silences its input
    auto& block = f.block<GainTestBlock> ("GainTest_1");
    ChainRun run (*f.chain);

    f.chain->on_note_on (440.0f); // jump: the block is at full gain at once
    EXPECT_EQ (run.step().left()[0], 0.0f);
    const int resets_before = block.resets;

    // 0.02 s held in single precision, as every ramp holds its time: 959 steps at 48 kHz, the
    // last of which is the input itself.
    ASSERT_EQ (block._on_off_ramp.steps_to_target, 959);
    f.set_01 ("fx1_GainTest_1_IsOn", 0.0f);
    EXPECT_EQ (run.samples_until_all (1.0f), 959 - 1);
    const int processed = block.processed;
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ (run.step().left()[31], 1.0f);
    EXPECT_EQ (block.resets - resets_before, 1);
    EXPECT_EQ (block.processed, processed);

    // Back on: it fades in over the same time, and runs again.
    f.set_01 ("fx1_GainTest_1_IsOn", 1.0f);
    EXPECT_EQ (run.samples_until_all (0.0f), 959 - 1);
    EXPECT_GT (block.processed, processed);
}

TEST (BlockChain, AChainSwitchedOffFadesFor100msThenPanicsOnceAndCostsNothing)
{
    StripFixture f;
    f.append ("Pass_1");
    f.append ("GainTest_1");
    f.set_01 ("fx1_GainTest_1_Gain", 0.0f);
    auto& pass = f.block ("Pass_1");
    ChainRun run (*f.chain);
    f.chain->on_note_on (0.0f);
    run.step();

    f.chain->_panic_countdown.store (0);
    const int pass_resets = pass.resets;
    f.set_01 ("fx1_on", 0.0f);

    int samples = 0;
    while (f.chain->_panic_countdown.load() == 0 && samples < 48000)
    {
        const auto& out = run.step();
        if (f.chain->_panic_countdown.load() == 0)
            samples += chunk;
        juce::ignoreUnused (out);
    }
    EXPECT_EQ (samples, 4800);
    EXPECT_EQ (f.chain->_panic_countdown.load(), 16);
    // The block faded out (one reset) and the panic reset it once more.
    EXPECT_EQ (pass.resets - pass_resets, 2);

    f.chain->_panic_countdown.store (0);
    const int processed = pass.processed;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (run.step().left()[5], 1.0f);
    EXPECT_EQ (f.chain->_panic_countdown.load(), 0);
    EXPECT_EQ (pass.processed, processed);
    EXPECT_EQ (pass.resets - pass_resets, 2);
}

TEST (BlockChain, NoteOnJumpsAndRatesRearmTheRamps)
{
    StripFixture f;
    f.append ("GainTest_1");
    f.set_01 ("fx1_GainTest_1_Gain", 0.5f); // gain 2
    ChainRun run (*f.chain);

    // Freshly inserted, the block fades in; the chain's wet ramp sits at 1 after the rate.
    EXPECT_LT (run.step().left()[0], 1.1f);

    // Switched off and settled, then a note: the next chunk applies "on" at once.
    f.set_01 ("fx1_GainTest_1_IsOn", 0.0f);
    run.samples_until_all (1.0f);
    f.set_01 ("fx1_GainTest_1_IsOn", 1.0f);
    f.chain->on_note_on (261.6f);
    EXPECT_FLOAT_EQ (run.step().left()[0], 2.0f);
    EXPECT_FLOAT_EQ (f.block<GainTestBlock> ("GainTest_1").last_note_pitch, 261.6f);

    // The dry/wet amount jumps too after a note, and glides otherwise.
    f.chain->on_note_on (0.0f);
    EXPECT_FLOAT_EQ (run.step (0.0f).left()[0], 1.0f);
    const float first = run.step (1.0f).left()[0];
    EXPECT_GT (first, 1.0f);
    EXPECT_LT (first, 1.01f);

    // A new rate: the chain's ramps sit at 1, the block's ramps take the new length.
    f.chain->set_sample_rate (96000.0);
    EXPECT_EQ (f.chain->_on_ramp.steps_to_target, 9600);
    EXPECT_EQ (f.chain->_wet_ramp.steps_to_target, 1919);
    EXPECT_EQ (f.block ("Pass_2")._on_off_ramp.steps_to_target, 1919);
    EXPECT_EQ (f.block ("Pass_2")._param_ramps[0].steps_to_target, 1919);
    EXPECT_EQ (f.block ("Pass_2")._sample_rate, 96000.0);
    EXPECT_EQ (f.chain->_on_ramp.current, 1.0f);
}

TEST (BlockChain, OutputsBeyondFullScaleRestartTheClipCount)
{
    StripFixture f;
    f.append ("GainTest_1");
    auto& gain = f.block<GainTestBlock> ("GainTest_1");
    ChainRun run (*f.chain);
    f.chain->on_note_on (0.0f);

    f.set_01 ("fx1_GainTest_1_Gain", 0.25f); // exactly 1.0 out
    const auto before = gain._samples_since_over.load();
    run.step();
    EXPECT_EQ (gain._samples_since_over.load(), before + chunk);

    f.set_01 ("fx1_GainTest_1_Gain", 0.3f); // 1.2 out
    f.chain->on_note_on (0.0f);
    run.step();
    EXPECT_EQ (gain._samples_since_over.load(), 0);
    run.step();
    EXPECT_EQ (gain._samples_since_over.load(), 0);
}

/** A gain block that defers its call; the test then runs it, as the voices' group run does. */
struct DeferringGainBlock : GainTestBlock
{
    using GainTestBlock::GainTestBlock;
    static BlockTypeInfo get_block_type_info() { return { "DEFER", "Defer", "Defer", "Defers.", {}, {} }; }
    bool AT_process_or_defer (StereoBuffer& buffer, int n) override
    {
        waiting = &buffer;
        waiting_n = n;
        return true;
    }
    StereoBuffer* waiting = nullptr;
    int waiting_n = 0;
};

/** The chain of a deferring gain block and a plain one, either after it or not in the strip. */
struct DeferChain
{
    static std::shared_ptr<BlockChainDef> make_def()
    {
        auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
        def->_current_category = "UTIL";
        def->add<DeferringGainBlock> (1, {});
        def->add<GainTestBlock> (1, {});
        def->add_all_param_defs();
        return def;
    }

    DeferChain (bool with_after, float defer_01, float after_01)
    {
        f.append ("Defer");
        if (with_after)
            f.append ("GainTest");
        f.set_01 ("fx1_Defer_Gain", defer_01);
        f.set_01 ("fx1_GainTest_Gain", after_01);
        f.chain->on_note_on (0.0f);
    }

    /** One chunk of a rising input, the deferred way (run, resume) or in one call. */
    StereoBuffer& step (bool deferred, float wet)
    {
        for (int i = 0; i < chunk; ++i)
            buffer.left()[i] = buffer.right()[i] = 0.5f + (float) i / chunk;
        if (! deferred)
        {
            f.chain->process (buffer, chunk, wet);
            return buffer;
        }
        auto* stopped = f.chain->AT_process_until_deferred (buffer, chunk, wet);
        auto& block = f.block<DeferringGainBlock> ("Defer");
        EXPECT_EQ (stopped, &block);
        if (stopped != nullptr)
        {
            block._process (*block.waiting, block.waiting_n);
            f.chain->AT_resume();
        }
        return buffer;
    }

    long long count (const char* iid) const { return f.chain->find_pooled_block (iid)->_samples_since_over.load(); }

    StripFixture f { make_def() };
    StereoBuffer buffer { chunk };
};

TEST (BlockChain, ADeferredChunkEndsAsOneCallWouldWithEachBlocksClipCount)
{
    // Gains (normalised, 0.25 is 1): the input rises from 0.5 to just under 1.5, so a gain of
    // 1 goes over in its second half and 0.5 never does.
    struct Case
    {
        bool with_after;
        float defer_01, after_01, wet;
    };
    for (const auto& c : { Case { false, 0.25f, 0.25f, 1.0f }, Case { false, 0.125f, 0.25f, 1.0f },
                           Case { false, 0.125f, 0.25f, 0.5f }, Case { true, 0.25f, 0.125f, 1.0f },
                           Case { true, 0.125f, 0.375f, 0.7f } })
    {
        SCOPED_TRACE (testing::Message() << c.with_after << " " << c.defer_01 << " " << c.after_01 << " " << c.wet);
        DeferChain deferred (c.with_after, c.defer_01, c.after_01);
        DeferChain whole (c.with_after, c.defer_01, c.after_01);
        for (int k = 0; k < 3; ++k)
        {
            // After the first chunk the mix moves to fully wet: a ramp, where the wet was lower.
            const float wet = k == 0 ? c.wet : 1.0f;
            const auto& a = deferred.step (true, wet);
            const auto& b = whole.step (false, wet);
            for (int i = 0; i < chunk; ++i)
            {
                ASSERT_EQ (std::bit_cast<std::uint32_t> (a.left()[i]), std::bit_cast<std::uint32_t> (b.left()[i]));
                ASSERT_EQ (std::bit_cast<std::uint32_t> (a.right()[i]), std::bit_cast<std::uint32_t> (b.right()[i]));
            }
            for (const char* iid : { "Defer", "GainTest" })
                EXPECT_EQ (deferred.count (iid), whole.count (iid)) << iid;
        }
        // The block's own output decides: over at a gain of 1, whatever follows or the mix.
        EXPECT_EQ (deferred.count ("Defer"), c.defer_01 == 0.25f ? 0 : VoiceBlock::samples_since_over_at_start + 3 * chunk);
    }
}

TEST (BlockChain, HandlersRefuseBadEditsWithTheirLogLinesAndPublishVersions)
{
    StripFixture f;
    auto& chain = *f.chain;
    auto node = [&] (const juce::String& iid) { return f.identity (iid).to_value_tree(); };
    const auto version = [&] { return chain.get_latest_sequence()->_version; };

    test::LogCapture log;
    auto a = node ("Pass_1"), b = node ("Pass_2"), c = node ("Pass_3"), unknown = juce::ValueTree (ID::BLOCK_VT).setProperty (ID::BLOCK_IID, "Nope_1", nullptr);
    chain._on_fx_inserted (a, 0);
    chain._on_fx_inserted (b, 1);
    EXPECT_EQ (version(), 2);

    // The message thread only asks; the audio thread resets a new block at its next chunk.
    EXPECT_EQ (f.block ("Pass_1").resets, 0);
    ChainRun (chain).step();
    ChainRun (chain).step();
    EXPECT_EQ (f.block ("Pass_1").resets, 1);
    EXPECT_EQ (f.block ("Pass_2").resets, 1);
    chain._on_fx_inserted (c, 3);  // beyond the length
    chain._on_fx_inserted (a, 0);  // in use
    chain._on_fx_inserted (unknown, 0);
    chain._on_fx_removed (c, 5);   // out of range
    chain._on_order_changed (1, 1);
    chain._on_order_changed (0, 2);
    EXPECT_EQ (version(), 2);
    chain._on_fx_inserted (c, 2); // at the length: appends
    EXPECT_EQ (StripFixture::sequence_iids (chain), juce::StringArray ({ "Pass_1", "Pass_2", "Pass_3" }));
    chain._on_order_changed (0, 2);
    EXPECT_EQ (StripFixture::sequence_iids (chain), juce::StringArray ({ "Pass_2", "Pass_3", "Pass_1" }));
    chain._on_order_changed (2, 0);
    EXPECT_EQ (StripFixture::sequence_iids (chain), juce::StringArray ({ "Pass_1", "Pass_2", "Pass_3" }));
    chain._on_fx_removed (b, 1);
    EXPECT_EQ (StripFixture::sequence_iids (chain), juce::StringArray ({ "Pass_1", "Pass_3" }));
    EXPECT_EQ (version(), 6);
    EXPECT_FALSE (f.block ("Pass_2")._in_use.load());
    EXPECT_TRUE (f.block ("Pass_3")._in_use.load());

    EXPECT_EQ (log.static_errors(), juce::StringArray ({ "Can't insert block Pass_3 at invalid pos 3",
                                                         "Can't add block Nope_1 as it is unknown." }));
    const auto texts = log.texts();
    EXPECT_TRUE (texts.contains ("block_chain: insert block Pass_1 is already set to be used!"));
    EXPECT_TRUE (texts.contains ("block_chain: invalid remove ignored with chain_pos=5"));
    EXPECT_TRUE (texts.contains ("block_chain: invalid swap ignored with chain_pos 0 <-> 2"));
    EXPECT_FALSE (texts.joinIntoString ("\n").contains ("1 <-> 1"));
}

TEST (BlockChain, SortOrderIsKeptAndRemovalsOfSwitchedOffBlocksCauseNoPanic)
{
    StripFixture f (true);
    auto& chain = *f.chain;
    auto node = [&] (const juce::String& iid) { return f.identity (iid).to_value_tree(); };

    auto s5 = node ("S5"), s3 = node ("S3"), pass = node ("Pass_1"), end = node ("End"), front = node ("Front");
    chain._on_fx_inserted (s5, 0);
    test::LogCapture log;
    chain._on_fx_inserted (s3, 1); // 3 behind 5: refused
    EXPECT_TRUE (log.texts().contains ("block_chain: invalid insert ignored - lead to invalid sort orderS3"));
    EXPECT_EQ (chain.get_latest_sequence()->_version, 2); // a refused insert still publishes a copy
    chain._on_fx_inserted (s3, 0);
    chain._on_fx_inserted (end, 2);
    chain._on_fx_inserted (front, 0);
    chain._on_fx_inserted (pass, 1);
    EXPECT_EQ (StripFixture::sequence_iids (chain), juce::StringArray ({ "Front", "Pass_1", "S3", "S5", "End" }));

    chain._panic_countdown.store (0);
    f.set_01 ("fx1_Pass_1_IsOn", 0.0f);
    chain._on_fx_removed (pass, 1);
    EXPECT_EQ (chain._panic_countdown.load(), 0);
    chain._on_fx_removed (s3, 1);
    EXPECT_EQ (chain._panic_countdown.load(), 16);
}

TEST (BlockChain, MapPassesOnlyThroughSwitchedOnBlocks)
{
    StripFixture f;
    f.append ("GainTest_1");
    f.append ("GainTest_2");
    f.set_01 ("fx1_GainTest_1_Gain", 0.5f); // ×2
    f.set_01 ("fx1_GainTest_2_Gain", 0.75f); // ×3

    std::thread audio ([&] { EXPECT_FLOAT_EQ (f.chain->map (nullptr, 0.1f), 0.6f); });
    audio.join();
    EXPECT_FLOAT_EQ (f.chain->map (nullptr, 0.1f), 0.6f);

    f.set_01 ("fx1_GainTest_2_IsOn", 0.0f);
    EXPECT_FLOAT_EQ (f.chain->map (nullptr, 0.1f), 0.2f);
    f.set_01 ("fx1_GainTest_1_IsOn", 0.0f);
    EXPECT_FLOAT_EQ (f.chain->map (nullptr, 0.1f), 0.1f);
    f.set_01 ("fx1_on", 0.0f); // the chain's own switch is not asked
    f.set_01 ("fx1_GainTest_1_IsOn", 1.0f);
    EXPECT_FLOAT_EQ (f.chain->map (nullptr, 0.1f), 0.2f);

    // A display on the message thread reads the newest sequence but adopts nothing.
    f.strip->user_action_remove_all();
    EXPECT_FLOAT_EQ (f.chain->map (nullptr, 0.1f), 0.1f);
    f.chain->on_render_subblock_start (nullptr, 7); // the audio side adopts now
    EXPECT_EQ (f.block<GainTestBlock> ("GainTest_1").subblock_samples, 0);
}

TEST (BlockChain, SubBlockHooksReachEveryBlockOnOrOff)
{
    StripFixture f;
    f.append ("Pass_1");
    f.append ("Pass_2");
    f.set_01 ("fx1_Pass_2_IsOn", 0.0f);
    f.chain->on_render_subblock_start (nullptr, 8);
    f.chain->on_render_subblock_end (nullptr, 8);
    EXPECT_EQ (f.block ("Pass_1").subblock_samples, 16);
    EXPECT_EQ (f.block ("Pass_2").subblock_samples, 16);
    EXPECT_EQ (f.block ("Pass_3").subblock_samples, 0);
}

/** A block whose type keeps VoiceBlock's empty hooks, and one that adds only the end hook. */
struct NoHookBlock : VoiceBlock
{
    using VoiceBlock::VoiceBlock;
    static BlockTypeInfo get_block_type_info() { return { "NOHOOK", "NoHook", "NoHook", "No hooks.", {}, {} }; }
    static juce::Array<ParamDef> get_float_param_defs() { return PassBlock::get_float_param_defs(); }
    juce::Array<ParamDef> get_generic_param_defs() const override { return get_float_param_defs(); }
    juce::NamedValueSet get_default_properties() const override { return {}; }
};

struct EndOnlyBlock : NoHookBlock
{
    using NoHookBlock::NoHookBlock;
    static BlockTypeInfo get_block_type_info() { return { "ENDONLY", "EndOnly", "EndOnly", "End hook.", {}, {} }; }
    void on_render_subblock_end (Voice*, int n) override { ends += n; }
    int ends = 0;
};

TEST (BlockChain, HooksReachTheBlocksWhoseTypesHaveThemFromTheChunkTheyJoin)
{
    auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
    def->_current_category = "UTIL";
    def->add<NoHookBlock> (2, {});
    def->add<EndOnlyBlock> (1, {});
    def->add<PassBlock> (1, {});
    def->add<GainTestBlock> (1, {}); // inherits the pass block's hooks
    test::add_sorted_pass_type (*def, "Made", 0); // a factory of its own: taken to have them
    def->add_all_param_defs();
    StripFixture f (def);

    struct Case
    {
        const char* iid;
        bool start, end, pitch;
    };
    std::vector<VoiceBlock*> hear_pitches;
    for (const auto& c : { Case { "NoHook_1", false, false, false }, Case { "NoHook_2", false, false, false },
                           Case { "EndOnly", false, true, false }, Case { "Pass", true, true, true },
                           Case { "GainTest", true, true, true }, Case { "Made", true, true, true } })
    {
        const auto block = f.chain->find_pooled_block (c.iid);
        ASSERT_NE (block, nullptr) << c.iid;
        EXPECT_EQ (block->_has_subblock_start, c.start) << c.iid;
        EXPECT_EQ (block->_has_subblock_end, c.end) << c.iid;
        EXPECT_EQ (block->_has_update_pitch, c.pitch) << c.iid;
        if (c.pitch)
            hear_pitches.push_back (block.get());
    }
    // A moving pitch reaches those that hear it, in the strip or not.
    ASSERT_EQ (f.chain->_num_pitch_hearers, (int) hear_pitches.size());
    EXPECT_TRUE (std::equal (hear_pitches.begin(), hear_pitches.end(), f.chain->_pitch_pool.begin()));
    f.chain->AT_update_pitch (300.0f);
    EXPECT_EQ (f.block ("Pass").pitch, 300.0f);
    EXPECT_EQ (f.block<GainTestBlock> ("GainTest").pitch, 300.0f);

    // Each edit is heard at the first call after it, in either hook.
    auto& pass = f.block ("Pass");
    auto& end_only = f.block<EndOnlyBlock> ("EndOnly");
    f.append ("NoHook_1");
    f.chain->on_render_subblock_start (nullptr, 4);
    f.chain->on_render_subblock_end (nullptr, 4);
    EXPECT_FALSE (f.chain->AT_adopt_sequence().any_subblock_start);
    EXPECT_FALSE (f.chain->AT_adopt_sequence().any_subblock_end);

    f.append ("EndOnly");
    f.chain->on_render_subblock_start (nullptr, 4);
    EXPECT_EQ (end_only.ends, 0);
    f.chain->on_render_subblock_end (nullptr, 4);
    EXPECT_EQ (end_only.ends, 4);

    const auto pass_node = f.append ("Pass");
    f.chain->on_render_subblock_start (nullptr, 5);
    EXPECT_EQ (pass.subblock_samples, 5);
    f.chain->on_render_subblock_end (nullptr, 5);
    EXPECT_EQ (pass.subblock_samples, 10);
    EXPECT_EQ (end_only.ends, 9);

    f.strip->user_action_remove (pass_node, false);
    f.chain->on_render_subblock_start (nullptr, 6);
    f.chain->on_render_subblock_end (nullptr, 6);
    EXPECT_EQ (pass.subblock_samples, 10);
    EXPECT_EQ (end_only.ends, 15);
    EXPECT_FALSE (f.chain->AT_adopt_sequence().any_subblock_start);
}

TEST (BlockChain, AMovingPitchReachesEveryBlockThatHearsPitchesInPoolsOfAnySize)
{
    // Up to the chain's list of hearers, and one more than it holds: then every block is
    // looked at, and the silent ones still hear nothing.
    for (const int hearers : { 3, BlockChain::most_pitch_hearers + 1 })
    {
        SCOPED_TRACE (hearers);
        auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
        def->_current_category = "UTIL";
        def->add<NoHookBlock> (2, {});
        def->add<PassBlock> (hearers, {});
        def->add_all_param_defs();
        StripFixture f (def);
        EXPECT_EQ (f.chain->_num_pitch_hearers, hearers <= BlockChain::most_pitch_hearers ? hearers : -1);

        f.chain->AT_update_pitch (250.0f);
        for (int i = 1; i <= hearers; ++i)
            EXPECT_EQ (f.block ("Pass_" + juce::String (i)).pitch, 250.0f) << i;
    }
}

TEST (BlockChain, EveryBlockPlaysTheChainsPitchAfterNoteOnsInsertsAndMoves)
{
    StripFixture f;
    f.append ("Pass_1");
    auto& first = f.block ("Pass_1");
    auto& second = f.block ("Pass_2");
    auto& third = f.block ("Pass_3");
    third._hears_every_pitch = true;

    // A note-on sets each block's pitch to its own; the next call, of an unchanged pitch, sets
    // it back, and a block added mid-note starts at it.
    f.chain->AT_update_pitch (220.0f);
    f.chain->AT_update_pitch (220.0f);
    f.chain->on_note_on (440.0f);
    EXPECT_EQ (first.pitch, 440.0f);
    f.chain->AT_update_pitch (220.0f);
    EXPECT_EQ (first.pitch, 220.0f);
    auto second_node = f.append ("Pass_2");
    f.chain->AT_update_pitch (220.0f);
    EXPECT_EQ (second.pitch, 220.0f);

    // A held pitch reaches a block once; one that hears every pitch hears each call.
    f.append ("Pass_3");
    f.chain->AT_update_pitch (220.0f);
    const int first_calls = first.pitch_calls, third_calls = third.pitch_calls;
    for (int i = 0; i < 3; ++i)
        f.chain->AT_update_pitch (220.0f);
    EXPECT_EQ (first.pitch_calls, first_calls);
    EXPECT_EQ (third.pitch_calls, third_calls + 3);

    // A move reaches every block, in the strip or not, and so does a new note-on's follow-up.
    f.chain->_on_fx_removed (second_node, 1);
    f.chain->AT_update_pitch (330.0f);
    for (auto* b : { &first, &second, &third })
        EXPECT_EQ (b->pitch, 330.0f);
    f.chain->AT_update_pitch (330.0f);
    f.chain->on_note_on (110.0f);
    f.chain->AT_update_pitch (330.0f);
    for (auto* b : { &first, &third })
        EXPECT_EQ (b->pitch, 330.0f);
}

TEST (BlockChain, ProcessAndMapAllocateNothingWhileTheMessageThreadEditsTheStrip)
{
    StripFixture f;
    for (auto iid : { "Pass_1", "GainTest_1", "Pass_2" })
        f.append (iid);

    // On the audio thread, with a settled and a fading block.
    {
        ChainRun run (*f.chain);
        f.set_01 ("fx1_Pass_2_IsOn", 0.0f);
        std::thread audio ([&] {
            const test::AllocationCounter counter;
            for (int i = 0; i < 100; ++i)
            {
                run.step (0.5f);
                f.chain->map (nullptr, 0.3f);
                f.chain->on_render_subblock_start (nullptr, chunk);
            }
            f.chain->on_note_on (100.0f);
            f.chain->panic();
            EXPECT_EQ (counter.allocations(), 0);
        });
        audio.join();
    }

    // Appends, removes and moves on this thread while another thread processes and maps.
    std::atomic<bool> stop { false };
    std::atomic<int> rounds { 0 };
    std::thread audio ([&] {
        ChainRun run (*f.chain);
        while (! stop.load())
        {
            run.step();
            f.chain->map (nullptr, 0.5f);
            ++rounds;
        }
    });

    juce::Random random (7);
    const juce::StringArray pool { "Pass_1", "Pass_2", "Pass_3", "Pass_4", "GainTest_1", "GainTest_2", "PropBlock" };
    for (int i = 0; i < 400; ++i)
    {
        // Each edit lands while the other thread is between two chunks of its own.
        const int seen = rounds.load();
        for (int wait = 0; rounds.load() == seen && wait < 100000; ++wait)
            std::this_thread::yield();

        const int n = f.strip->get_value_tree().getNumChildren();
        switch (random.nextInt (3))
        {
            case 0: f.append (pool[random.nextInt (pool.size())]); break;
            case 1:
                if (n > 0)
                    f.strip->user_action_remove (f.strip->get_value_tree().getChild (random.nextInt (n)), i % 2 == 0);
                break;
            default:
                if (n > 1)
                    f.strip->user_action_swap (random.nextInt (n), random.nextInt (n), true);
        }
        if (i % 50 == 0)
            f.model.undo_manager.undo();
        EXPECT_EQ (f.strip_iids(), StripFixture::sequence_iids (*f.chain));
    }
    stop.store (true);
    audio.join();
    EXPECT_GT (rounds.load(), 0);
}

} // namespace
} // namespace tlvn
