// The tempo-synced delay block, the gain block and the three-band EQ block, registered into a
// chain definition of the test's own.

#include "blocks/eq_block.h"
#include "blocks/fx_delay_block.h"
#include "blocks/gain_block.h"
#include "support/allocation_counter.h"
#include "support/block_robustness.h"
#include "support/test_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tlvn
{
namespace delay_gain_eq_blocks_test
{

// Checks parameter mapping, smoothing and filter state of three unrelated effect blocks that share
// one chain definition. The fixture builds a strip from that definition; a test sets parameters by
// id, runs audio through a block in place, then inspects either the samples or the block's own
// processor. Parameter changes reach the processor during a run, so a run has to come between a
// change and the check of its effect. The rows at the end hand each block and its parameter ids to
// the shared robustness checks.
std::shared_ptr<BlockChainDef> make_def()
{
    auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
    def->_current_category = "DELAYS";
    def->add<FxDelayBlock> (2, {});
    def->_current_category = "OTHER";
    def->add<GainBlock> (2, {});
    def->add<EQBlock> (2, "z02_01");
    def->add_all_param_defs();
    return def;
}

struct Blocks : ::testing::Test
{
    test::StripFixture f { make_def() };

    template <typename T>
    T& block (const juce::String& iid)
    {
        return f.block<T> (iid);
    }

    /** The block over the two channels in place, in pieces of 32. */
    static void run (VoiceBlock& b, std::vector<float>& l, std::vector<float>& r)
    {
        test::run_block_in_pieces (b, l.data(), r.data(), (int) l.size());
    }
};

//==============================================================================
TEST (FxDelayBlock, DelayTimes)
{
    struct Row
    {
        double bpm, rate, ms;
    };
    // The time is 240000 / (bpm * rate) ms, held to 5..5000. 120 BPM at rate 4 gives 500; 20 at
    // 0.25 would give 48000 and stops at 5000; 400 at 1000 would give 0.6 and stops at 5. Rate 0
    // must end at the upper limit instead of dividing by zero.
    for (const auto& row : { Row { 120.0, 4.0, 500.0 }, Row { 20.0, 0.25, 5000.0 }, Row { 400.0, 48.0, 12.5 },
                             Row { 120.0, 0.0, 5000.0 }, Row { 400.0, 1000.0, 5.0 } })
        EXPECT_DOUBLE_EQ (FxDelayBlock::delay_ms_for (row.bpm, row.rate), row.ms) << row.bpm << " " << row.rate;
    // The text shows the time without that limit: 48000 ms, whose frequency of about 0.02 Hz
    // rounds to 0.0.
    EXPECT_EQ (BpmSync::make_delay_time_text (120.0, 20.0, false, 0.25), "48000 ms = 0.0 hz");
}

TEST_F (Blocks, DelayFollowsItsOwnTempoOrTheHostsAndLowIsInverted)
{
    auto& d = block<FxDelayBlock> ("DelayFx_1");
    std::vector<float> l (32), r (32);
    // The buffers hold silence; the run is there to make the block copy its parameters into the
    // delay.
    run (d, l, r);
    EXPECT_FLOAT_EQ (d._delay->time_ms, 500.0f) << "120 BPM and rate 4 by default";
    EXPECT_FLOAT_EQ (d._delay->highpass_hz, 20.0f) << "Low at 1000 passes every low";
    EXPECT_FLOAT_EQ (d._delay->lowpass_hz, 20000.0f);

    f.set_01 ("fx1_DelayFx_1_Low", 0.0f);
    f.set_01 ("fx1_DelayFx_1_Sync", 1.0f);
    d._bpm_sync->playhead = std::make_shared<Playhead>();
    d._bpm_sync->playhead->_atomic_bpm.store (90.0);
    run (d, l, r);
    // Low works backwards: its lowest position gives the highest cutoff, 1000 Hz, where Low at
    // 1000 gave 20 Hz.
    EXPECT_FLOAT_EQ (d._delay->highpass_hz, 1000.0f);
    // 90 / 240 * 4 = 1.5 repeats a second, so about 666.7 ms.
    EXPECT_NEAR (d._delay->time_ms, 1000.0f / (90.0f / 240.0f * 4.0f), 1e-3f) << "the host's tempo";
    // The tempo is limited before the time is computed: 1e9 becomes 400 BPM and 240000 / (400 * 4)
    // = 150 ms, while 1 becomes 20 BPM and 240000 / (20 * 4) = 3000 ms.
    for (const auto& [host, ms] : { std::pair { 1.0e9, 150.0f }, std::pair { 1.0, 3000.0f } })
    {
        d._bpm_sync->playhead->_atomic_bpm.store (host);
        run (d, l, r);
        EXPECT_FLOAT_EQ (d._delay->time_ms, ms) << "a host tempo of " << host << " held to the Bpm row's range";
    }

    // With Sync still on, a missing playhead has to fall back to the block's own Bpm row, which is
    // still at 120.
    d._bpm_sync->playhead = nullptr; // no host position at all
    run (d, l, r);
    EXPECT_FLOAT_EQ (d._delay->time_ms, 500.0f);

    f.set_01 ("fx1_DelayFx_1_Sync", 0.0f);
    f.param ("fx1_DelayFx_1_Bpm")->value->set_value_01_wo_um (1.0f); // 400 BPM
    f.param ("fx1_DelayFx_1_Rate")->value->set_value_01_wo_um (1.0f); // 48 repeats
    run (d, l, r);
    // 240000 / (400 * 48) = 12.5 ms. With Sync off the block's own tempo counts again.
    EXPECT_FLOAT_EQ (d._delay->time_ms, 12.5f);
}

TEST_F (Blocks, DelayIdsSwitchesAndTail)
{
    auto& d = block<FxDelayBlock> ("DelayFx_1");
    ASSERT_EQ (d._params.size(), 9u);
    // The six float rows come first and the three switches after them, so the indices do not
    // simply follow the order of registration if a switch is placed between floats.
    EXPECT_EQ (d._num_float_params, 6);
    const char* ids[] { "fx1_DelayFx_1_Rate",     "fx1_DelayFx_1_Low",  "fx1_DelayFx_1_High",
                        "fx1_DelayFx_1_Feedback", "fx1_DelayFx_1_Wet",  "fx1_DelayFx_1_Bpm",
                        "fx1_DelayFx_1_PingPong", "fx1_DelayFx_1_Sync", "z09_fx1_DelayFx_1_PiPoSym" };
    // Compares the parameter objects themselves, so a wrong order fails even where two rows have
    // equal values. The last id carries a prefix of its own.
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (d._params[(size_t) i], f.param (ids[i])) << ids[i];
    EXPECT_NEAR (d._params[FxDelayBlock::bpm]->value->get_ranged_value(), 120.0f, 0.01f);
    EXPECT_NEAR (d._params[FxDelayBlock::rate]->value->get_ranged_value(), 4.0f, 1e-4f);
    EXPECT_EQ (d._holder->params->tail_s, 6.0);
    EXPECT_EQ (d._holder->params->tail_samples, 6 * 48000);
    EXPECT_EQ (d.get_layout_id(), "DelayFxBlockWidget");
}

TEST_F (Blocks, AUserAddedDelayStartsWithSymmetricPingPongAsOneGesture)
{
    auto& added = block<FxDelayBlock> ("DelayFx_1");
    const auto sym = f.param ("z09_fx1_DelayFx_1_PiPoSym");
    EXPECT_EQ (sym->value->get_value_01(), 0.0f) << "a new instance reports the table's default";

    // The transaction is opened first so that the change made by the block joins it, and the
    // single undo further down takes it back.
    f.model.undo_manager.start_new_transaction ("Add module");
    added._on_user_adds_block();
    EXPECT_EQ (sym->value->get_value_01(), 1.0f);
    // The second instance shares the definition but must keep its own value.
    EXPECT_EQ (f.param ("z09_fx1_DelayFx_2_PiPoSym")->value->get_value_01(), 0.0f);
    f.model.undo_manager.undo();
    EXPECT_EQ (sym->value->get_value_01(), 0.0f) << "one step undoes it";
}

TEST_F (Blocks, TheDelayLoopDecaysWithoutDenormals)
{
    auto& d = block<FxDelayBlock> ("DelayFx_1");
    // Feedback at its maximum gives the longest decay, so the loop passes slowly through very
    // small values, where subnormal numbers would slow the processing down.
    f.set_01 ("fx1_DelayFx_1_Feedback", 1.0f);
    f.set_01 ("fx1_DelayFx_1_Wet", 1.0f);
    f.set_01 ("fx1_DelayFx_1_PingPong", 1.0f);
    juce::Random random (2);
    std::vector<float> l (48000), r (48000);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = 2.0f * random.nextFloat() - 1.0f;
        r[i] = 2.0f * random.nextFloat() - 1.0f;
    }
    run (d, l, r);
    for (int second = 0; second < 20; ++second)
    {
        // The run overwrites the buffers with its output, so they are cleared each second;
        // otherwise the tail would be fed back in as input.
        std::fill (l.begin(), l.end(), 0.0f);
        std::fill (r.begin(), r.end(), 0.0f);
        run (d, l, r);
        for (size_t i = 0; i < l.size(); ++i)
            ASSERT_TRUE (std::isfinite (l[i]) && std::fpclassify (l[i]) != FP_SUBNORMAL
                         && std::fpclassify (r[i]) != FP_SUBNORMAL)
                << second << " s, sample " << i;
    }
}

//==============================================================================
TEST_F (Blocks, GainLevelsPanAndWidth)
{
    struct Row
    {
        const char* what;
        float gain_db, pan, wide, l_in, r_in, l_out, r_out;
    };
    // About 1.01e-5. The expected outputs, near 7.1e-6 and 3.0e-6, stay above the 1e-6 tolerance,
    // so real silence in this row would fail.
    const float g999 = std::pow (10.0f, -99.9f * 0.05f);
    // The width rows fit a mid part scaled by 2 / (1 + wide) and a side part scaled by 2 * wide /
    // (1 + wide). For 0.7 and -0.3 the mid is 0.2 and the side 0.5; width 2 gives 0.1333 + 0.6667
    // = 0.8 on the left and 0.1333 - 0.6667 = -0.5333 on the right.
    for (const auto& row : {
             Row { "-100 dB is silence", -100.0f, 0.0f, 1.0f, 0.7f, -0.3f, 0.0f, 0.0f },
             Row { "-120 dB is silence", -120.0f, 0.0f, 1.0f, 0.7f, -0.3f, 0.0f, 0.0f },
             Row { "-99.9 dB is not", -99.9f, 0.0f, 1.0f, 0.7f, -0.3f, 0.7f * g999, -0.3f * g999 },
             Row { "pan +1 silences the left", 0.0f, 1.0f, 1.0f, 0.7f, -0.3f, 0.0f, -0.3f },
             Row { "pan -1 silences the right", 0.0f, -1.0f, 1.0f, 0.7f, -0.3f, 0.7f, 0.0f },
             Row { "width 0 doubles identical channels", 0.0f, 0.0f, 0.0f, 0.4f, 0.4f, 0.8f, 0.8f },
             Row { "width 0 cancels opposite channels", 0.0f, 0.0f, 0.0f, 0.4f, -0.4f, 0.0f, 0.0f },
             Row { "width 1 is the input", 0.0f, 0.0f, 1.0f, 0.7f, -0.3f, 0.7f, -0.3f },
             Row { "width 2", 0.0f, 0.0f, 2.0f, 0.7f, -0.3f, (3.0f * 0.7f + 0.3f) / 3.0f, (-0.9f - 0.7f) / 3.0f },
         })
    {
        // A fresh strip for each row, so no glide or setting carries over from the row before.
        test::StripFixture s { make_def() };
        auto& g = s.block<GainBlock> ("GainBlock_1");
        const auto set_ranged = [&s] (const char* id, float v) {
            const auto p = s.param (id);
            p->value->set_value_01_wo_um (p->value->convert_to_01 (v));
        };
        set_ranged ("fx1_GainBlock_1_Gain", row.gain_db);
        set_ranged ("fx1_GainBlock_1_Pan", row.pan);
        set_ranged ("fx1_GainBlock_1_Wide", row.wide);
        g._on_note_on (60.0f); // gain and pan at once
        // 2048 samples are about 43 ms at 48 kHz, well beyond the 20 ms that the width needs.
        std::vector<float> l (2048, row.l_in), r (2048, row.r_in);
        run (g, l, r);
        // Past the width's 20 ms glide from its default.
        EXPECT_NEAR (l.back(), row.l_out, 1e-6f) << row.what;
        EXPECT_NEAR (r.back(), row.r_out, 1e-6f) << row.what;
        // Silence is required from the first sample and as exact zeros, which the tolerance above
        // would not prove.
        if (row.gain_db <= -100.0f)
            for (size_t i = 0; i < l.size(); ++i)
                ASSERT_TRUE (l[i] == 0.0f && r[i] == 0.0f) << row.what << " " << i;
    }
}

TEST_F (Blocks, GainGlidesLinearlyOver5MsAndANoteStartJumps)
{
    auto& g = block<GainBlock> ("GainBlock_1");
    std::vector<float> l (480, 1.0f), r (480, 1.0f);
    run (g, l, r); // the first setting fades in from silence
    // The ramp takes its first step before the first sample is scaled, so that sample is already
    // at 1/239 and not at 0.
    EXPECT_NEAR (l[0], 1.0f / 239.0f, 1e-6f);
    EXPECT_EQ (l.back(), 1.0f);
    const auto gain = f.param ("fx1_GainBlock_1_Gain");
    gain->value->set_value_01_wo_um (gain->value->convert_to_01 (-6.0f));
    const float target = std::pow (10.0f, -6.0f * 0.05f);
    // 0.005f lies just below 0.005, so the product is slightly under 240 and floor gives 239. The
    // test has to use the same mixed precision, or it would expect one step too many.
    const int steps = (int) std::floor (0.005f * 48000.0); // 239 at 48 kHz
    ASSERT_EQ (steps, 239);
    l.assign (480, 1.0f);
    r.assign (480, 1.0f);
    run (g, l, r);
    // Sample i has taken i + 1 steps, so the target of about 0.501 is reached at i = 238 and must
    // hold from there on.
    for (int i = 0; i < steps; ++i)
        ASSERT_NEAR (l[(size_t) i], 1.0f + (target - 1.0f) * (float) (i + 1) / (float) steps, 1e-5f) << i;
    for (int i = steps; i < 480; ++i)
        ASSERT_FLOAT_EQ (l[(size_t) i], target) << i;

    // A new note: gain and pan at their settings at once, the width still gliding.
    gain->value->set_value_01_wo_um (gain->value->convert_to_01 (0.0f));
    const auto wide = f.param ("fx1_GainBlock_1_Wide");
    wide->value->set_value_01_wo_um (0.0f);
    // Called after the settings change, because the note start takes over the gain and pan values
    // present at that moment.
    g._on_note_on (60.0f);
    l.assign (32, 1.0f);
    r.assign (32, 0.0f);
    run (g, l, r);
    EXPECT_FLOAT_EQ (g._gain_smoother.current, 1.0f);
    EXPECT_FALSE (g._gain_smoother.is_ramping());
    // 32 samples are far fewer than the width's 20 ms, so its ramp must still be under way.
    EXPECT_TRUE (g._param_ramps[GainBlock::wide].is_ramping());
}

TEST_F (Blocks, GainBeforeAnyRateTakesChangesAtOnce)
{
    auto def = make_def();
    test::StripFixture s { def };
    // A second chain is made straight from the definition, and the test gives it no sample rate.
    // Without one there is no ramp length to work with.
    auto b = def->create_block_chain (*s.strip, nullptr, &s.block_model)->find_pooled_block ("GainBlock_1");
    auto& g = dynamic_cast<GainBlock&> (*b);
    const auto gain = s.param ("fx1_GainBlock_1_Gain");
    gain->value->set_value_01_wo_um (gain->value->convert_to_01 (-20.0f));
    std::vector<float> l (32, 1.0f), r (32, 1.0f);
    run (g, l, r);
    // -20 dB is a factor of 0.1, and it must already hold on the first sample, with no fade-in
    // from silence.
    EXPECT_NEAR (l[0], 0.1f, 1e-6f);
}

//==============================================================================
TEST_F (Blocks, EqCentredIsTheInputTimesNineTenthsAndTheLayoutSurvivesARateChange)
{
    auto& e = block<EQBlock> ("EQBlock_1");
    juce::Random random (3);
    std::vector<float> l (4800), r (4800);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = random.nextFloat() - 0.5f;
        r[i] = random.nextFloat() - 0.5f;
    }
    // Works on copies, because the untouched input is needed for the comparison with 0.9 times its
    // value.
    auto ol = l, orr = r;
    run (e, ol, orr);
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_NEAR (ol[i], 0.9f * l[i], 1e-5f) << i;
        ASSERT_NEAR (orr[i], 0.9f * r[i], 1e-5f) << i;
    }

    f.set_01 ("z02_01_fx1_EQBlock_1_band1", 1.0f);
    f.set_01 ("z02_01_fx1_EQBlock_1_band3", 0.0f);
    // The rate changes after the bands were moved, so the run below must bring both the new rate
    // and the band settings into the equaliser. Its audio is not checked.
    f.chain->set_sample_rate (44100.0);
    run (e, ol, orr);
    EXPECT_EQ (e._eq.ls_hz, 200.0f);
    EXPECT_EQ (e._eq.bell1_hz, 500.0f);
    EXPECT_EQ (e._eq.hs_hz, 2000.0f);
    // The switches are numbers of 0 or 1, so a sum of 3 shows three sections on, and the sum of 0
    // below shows the other two off.
    EXPECT_EQ (e._eq.ls_on + e._eq.bell1_on + e._eq.hs_on, 3.0f);
    EXPECT_EQ (e._eq.hp_on + e._eq.bell2_on, 0.0f);
    // The range is not symmetric: the top position gives +24 dB and the bottom one -12 dB.
    EXPECT_FLOAT_EQ (e._eq.ls_db, 24.0f);
    EXPECT_FLOAT_EQ (e._eq.hs_db, -12.0f);
    EXPECT_EQ (e._eq.sample_rate, 44100.0);
}

TEST_F (Blocks, EqResetAndNoteStartClearTheFilters)
{
    auto& e = block<EQBlock> ("EQBlock_1");
    f.set_01 ("z02_01_fx1_EQBlock_1_band1", 1.0f);
    // Both ways of clearing are tried in turn. Each pass first runs a constant signal, so that the
    // filters hold something to clear again.
    for (const bool note : { false, true })
    {
        std::vector<float> l (480, 0.5f), r (480, -0.5f);
        run (e, l, r);
        if (note)
            e._on_note_on (60.0f);
        else
            e._reset_audio();
        for (const auto* band : { &e._eq.ls, &e._eq.bell1, &e._eq.hs })
            for (const auto& b : *band)
                EXPECT_TRUE (b.s1 == 0.0f && b.s2 == 0.0f);
    }
}

TEST_F (Blocks, ProcessingAllocatesNothing)
{
    // Without an active counter the result would be zero whatever the blocks do, so the test is
    // skipped rather than passed.
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    EXPECT_EQ (test::allocations_while_processing (
                   { &block<VoiceBlock> ("DelayFx_1"), &block<VoiceBlock> ("GainBlock_1"), &block<VoiceBlock> ("EQBlock_1") }),
               0);
}

const test::RobustnessRows rows {
    { "FxDelayBlock",
      []
      {
          // The list is built in two steps because the last id does not share the common prefix.
          auto list = test::param_ids ("fx1_DelayFx_1_", { "Rate", "Low", "High", "Feedback", "Wet", "Bpm", "PingPong", "Sync" });
          list.add ("z09_fx1_DelayFx_1_PiPoSym");
          return test::block_under_test (make_def, "DelayFx_1", list);
      },
      100.0f, 1.0e7f },
    { "GainBlock", [] { return test::block_under_test (make_def, "GainBlock_1", test::param_ids ("fx1_GainBlock_1_", { "Gain", "Pan", "Wide" })); },
      40.0f, 4.0e6f, true, true }, // keeps no signal: a broken sample passes as it came
    { "EQBlock",
      [] { return test::block_under_test (make_def, "EQBlock_1", test::param_ids ("z02_01_fx1_EQBlock_1_", { "band1", "band2", "band3" })); },
      40.0f, 4.0e6f },
};

} // namespace
} // namespace tlvn
