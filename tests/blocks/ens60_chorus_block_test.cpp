// The two-line ensemble chorus block registered into a chain definition of the test's own: its
// modes, the oscillator across mode and rate changes, the note start and the mix.

#include "blocks/ens60_chorus_block.h"
#include "support/allocation_counter.h"
#include "support/block_robustness.h"
#include "support/test_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tlvn
{
namespace ens60_chorus_block_test
{

// Drives the two-line chorus through a real chain, reading its internal oscillator and delay lines
// as well as its output. The definition made here registers two instances, and the fixture builds
// a chain from it and tests the first. Tests set parameters by normalised value, push sound
// through run() or step the block one sample at a time with delays(), then compare the block's
// state with figures worked out by hand. Oscillator and line state carry over between calls within
// a test, so the order of mode changes, rate changes and notes matters.
std::shared_ptr<BlockChainDef> make_ens_def()
{
    auto def = std::make_shared<BlockChainDef> ("FX1", "fx1", "Fx 1", true, true);
    def->_current_category = "MOD FX";
    def->add<Ens60ChorusBlock> (2, {});
    def->add_all_param_defs();
    return def;
}

struct Ens60Chorus : ::testing::Test
{
    // Must be declared before the reference below, which points into the chain this member owns;
    // members are initialised in declaration order.
    test::StripFixture f { make_ens_def() };
    Ens60ChorusBlock& a = f.block<Ens60ChorusBlock> ("E60Chorus_1");

    // The modes 0, 1 and 2 become the normalised values 0, 0.5 and 1.
    void set_mode (int m) { f.set_01 ("fx1_E60Chorus_1_Mode", (float)m / 2.0f); }

    /** n samples of noise (or a constant, or silence) through the block in pieces of 32; left
        then right. */
    std::vector<float> run (int n, float level, bool noise = true, int seed = 1)
    {
        juce::Random random (seed);
        std::vector<float> l ((size_t)n), r ((size_t)n);
        for (int i = 0; i < n; ++i)
        {
            // Left is drawn before right for each sample. The dry test replays the generator in
            // the same order, so swapping these two lines would break it.
            l[(size_t)i] = noise ? level * (2.0f * random.nextFloat() - 1.0f) : level;
            r[(size_t)i] = noise ? level * (2.0f * random.nextFloat() - 1.0f) : level;
        }
        test::run_block_in_pieces (a, l.data(), r.data(), n);
        // The result has 2n values: right sample i is at index n + i.
        l.insert (l.end(), r.begin(), r.end());
        return l;
    }

    /** The two lines' delays over n single-sample calls. */
    std::vector<std::pair<float, float>> delays (int n)
    {
        std::vector<std::pair<float, float>> out;
        StereoBuffer io (1);
        for (int i = 0; i < n; ++i)
        {
            // The block works in place, so the input has to be written again before each call.
            io.left()[0] = io.right()[0] = 0.1f;
            a._process (io, 1);
            out.emplace_back (a._lines[0].delay, a._lines[1].delay);
        }
        return out;
    }
};

TEST_F (Ens60Chorus, IdentityRowsAndDefaults)
{
    const auto info = Ens60ChorusBlock::get_block_type_info();
    EXPECT_EQ (info.name, "E-60 CHORUS");
    EXPECT_EQ (info.short_name, "E-60");
    EXPECT_EQ (info.type_id, "E60Chorus");
    EXPECT_EQ (info.description, "Emulation of an iconic ensemble effect.");
    EXPECT_EQ (a.get_layout_id(), "Ens60ChorusWidget");
    EXPECT_EQ (a.get_tail_length_in_s(), 0.0f);
    // The names below come from both instances, which shows that each one got its own parameters.
    const auto wet = f.param ("fx1_E60Chorus_1_Wet");
    ASSERT_NE (wet, nullptr);
    EXPECT_NEAR (wet->value->get_ranged_value(), 0.44f, 1e-5f);
    const auto mode = f.param ("fx1_E60Chorus_2_Mode");
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->value->get_ranged_value(), 0.0f);
    EXPECT_EQ (a._params[Ens60ChorusBlock::mode], f.param ("fx1_E60Chorus_1_Mode"));
}

TEST_F (Ens60Chorus, WetZeroReturnsTheInputExactly)
{
    f.set_01 ("fx1_E60Chorus_1_Wet", 0.0f);
    juce::Random same (3);
    const auto out = run (9600, 0.8f, true, 3);
    for (int i = 0; i < 9600; ++i)
    {
        const float l = 0.8f * (2.0f * same.nextFloat() - 1.0f);
        const float r = 0.8f * (2.0f * same.nextFloat() - 1.0f);
        ASSERT_EQ (out[(size_t)i], l) << i;
        ASSERT_EQ (out[(size_t)(9600 + i)], r) << i;
    }
}

TEST_F (Ens60Chorus, LinesMoveOppositelyInModesIAndIIAndTogetherInIPlusII)
{
    for (const int m : { 0, 1, 2 })
    {
        set_mode (m);
        const auto d = delays (4000);
        int same = 0, opposite = 0;
        // 4000 delays give 3999 differences. A product above zero means both lines moved the same
        // way. More than 3900 must agree, leaving at most 98 steps where the product is zero, and
        // none may go the wrong way.
        for (size_t i = 1; i < d.size(); ++i)
        {
            const float s1 = d[i].first - d[i - 1].first;
            const float s2 = d[i].second - d[i - 1].second;
            if (s1 * s2 > 0.0f)
                ++same;
            else if (s1 * s2 < 0.0f)
                ++opposite;
        }
        if (m == 2)
            EXPECT_GT (same, 3900) << m;
        else
            EXPECT_GT (opposite, 3900) << m;
        EXPECT_EQ (m == 2 ? opposite : same, 0) << m;

        const auto& s = Ens60ChorusBlock::modes[(size_t)m];
        EXPECT_NEAR (a._centre1, s.centre1_ms * 48.0f, 1e-3f);
        // The step is signed and counted per sample, so its size times 48000 is the travel per
        // second.
        EXPECT_NEAR (std::abs (a._lfo_step) * 48000.0f, s.rate, 1e-3f);
    }
}

TEST_F (Ens60Chorus, TheOscillatorContinuesAcrossAModeChange)
{
    set_mode (0);
    delays (3000);
    const float value = a._lfo_value;
    const bool rising = a._lfo_step > 0.0f;
    set_mode (2);
    delays (1);
    EXPECT_EQ (a._lfo_step > 0.0f, rising) << "the direction stays";
    // At the new rate one sample moves the value by 35 / 48000, about 0.00073; a restarted
    // oscillator would miss the old value by more unless it happened to be near zero.
    EXPECT_NEAR (a._lfo_value, value, 35.0f / 48000.0f + 1e-6f) << "no jump, one new step";
    EXPECT_NEAR (std::abs (a._lfo_step) * 48000.0f, 35.0f, 1e-3f);
}

TEST_F (Ens60Chorus, SameDelaysInMillisecondsAt44100And96000)
{
    set_mode (1);
    // The last rate steps down from 96 kHz, so the buffer must also return to 512. Centre 3.455 ms
    // plus depth 1.945 ms is 5.4 ms: 518.4 samples at 96 kHz, too many for 512, but 259.2 at 48
    // kHz.
    for (const double sr : { 44100.0, 96000.0, 48000.0 })
    {
        f.chain->set_sample_rate (sr);
        delays (1);
        EXPECT_EQ (a._lines[0].buffer.size(), sr > 50000.0 ? 1024u : 512u) << sr;
        EXPECT_NEAR (a._centre1 / sr * 1000.0, 3.345, 1e-5) << sr;
        EXPECT_NEAR (a._centre2 / sr * 1000.0, 3.455, 1e-5) << sr;
        EXPECT_NEAR (a._depth2 / sr * 1000.0, 1.945, 1e-5) << sr;
        // A triangle between -1 and 1 travels 4 units per cycle, hence the division by 4 to get
        // cycles per second.
        EXPECT_NEAR (std::abs (a._lfo_step) * sr / 4.0, 0.863, 1e-3) << sr;
    }
}

TEST_F (Ens60Chorus, ANoteStartsWithSilentLinesAndTheWetSignalAfterAbout3Point3Ms)
{
    f.set_01 ("fx1_E60Chorus_1_Wet", 1.0f);
    run (4800, 0.5f); // something in the lines and filters
    a._on_note_on (60.0f);
    EXPECT_EQ (a._lfo_value, 0.0f);
    const auto out = run (480, 0.5f, false);
    // 3.345 ms at 48 kHz is 160.6 samples, plus one: the first wet sample comes at 161.
    for (int i = 0; i < 160; ++i)
        ASSERT_EQ (out[(size_t)i], 0.0f) << i;
    // A few samples of slack after the expected 161, so the check does not hang on the exact
    // onset.
    EXPECT_NE (out[165], 0.0f);
    EXPECT_GT (std::abs (out[300]), 0.1f);
}

TEST_F (Ens60Chorus, TheInputStageBoundsLoudInput)
{
    EXPECT_EQ (Ens60ChorusBlock::input_stage (1.0e5f), 1.86203f);
    EXPECT_EQ (Ens60ChorusBlock::input_stage (-1.0e5f), -1.86203f);
    // For small input the stage is nearly linear with a gain of about 1.117.
    EXPECT_NEAR (Ens60ChorusBlock::input_stage (1e-3f) / 1e-3f, 1.117f, 1e-3f);

    f.set_01 ("fx1_E60Chorus_1_Wet", 1.0f);
    float peak = 0.0f;
    // Fully wet, so the huge dry input cannot reach the output and the peak shows the lines alone.
    for (const float v : run (48000, 1.0e5f))
    {
        ASSERT_TRUE (std::isfinite (v));
        peak = std::max (peak, std::abs (v));
    }
    EXPECT_LT (peak, 4.0f) << "only the bounded lines are heard";
    EXPECT_GT (peak, 0.5f);
}

TEST_F (Ens60Chorus, ProcessingAllocatesNothing)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    EXPECT_EQ (test::allocations_while_processing ({ &a }), 0);
}

const test::RobustnessRows rows {
    { "Ens60ChorusBlock",
      []
      {
          return test::block_under_test (make_ens_def, "E60Chorus_1",
                                         test::param_ids ("fx1_E60Chorus_1_", { "Wet", "Mode" }));
      },
      4.0f, 1.0e7f },
};

} // namespace
} // namespace tlvn
