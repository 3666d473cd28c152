// The diffusor, crusher, corrective EQ and multi-band compressor blocks, registered into a chain
// definition of the test's own.

#include "blocks/crush_block.h"
#include "blocks/diffusor_block.h"
#include "blocks/magic_eq_block.h"
#include "blocks/multi_band_compressor_block.h"
#include "support/allocation_counter.h"
#include "support/block_robustness.h"
#include "support/test_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tlvn
{
namespace dynamics_eq_crush_blocks_test
{

// Checks four effect blocks that share one chain definition, mostly by comparing processed noise
// with its untouched copy, with a second instance or with a bare processor. The noise is seeded,
// so a test can rebuild an input that was overwritten in place. A run passes the parameters on to
// the processors; a reset before it makes them apply at once, while a change without one glides.
// That is why tests either reset first or leave out the start of the signal when they measure. The
// rows at the end feed the shared robustness checks.
std::shared_ptr<BlockChainDef> make_def()
{
    auto def = std::make_shared<BlockChainDef> ("FIL", "fil", "Fil", true, true);
    def->_current_category = "EFFECT";
    def->add<DiffusorBlock> (2, {});
    def->add<CrushBlock> (2, {});
    def->add<MagicEqBlock> (2, "z04_03");
    def->add<MultiBandCompressorBlock> (2, "z02_01");
    def->add_all_param_defs();
    return def;
}

struct Blocks2 : ::testing::Test
{
    test::StripFixture f { make_def() };

    template <typename T>
    T& block (const juce::String& iid)
    {
        return f.block<T> (iid);
    }

    // Values lie between -level and level. Equal seeds give equal noise, and different seeds are
    // used where the two channels should be independent.
    static std::vector<float> noise (int n, float level, int seed)
    {
        juce::Random random (seed);
        std::vector<float> x ((size_t) n);
        for (auto& v : x)
            v = level * (2.0f * random.nextFloat() - 1.0f);
        return x;
    }

    static void run (VoiceBlock& b, std::vector<float>& l, std::vector<float>& r)
    {
        test::run_block_in_pieces (b, l.data(), r.data(), (int) l.size());
    }
};

//==============================================================================
TEST_F (Blocks2, DiffusorWetZeroPassesTheInputDuringAndAfterTheWarmUp)
{
    auto& d = block<DiffusorBlock> ("Diffuser_1");
    f.set_01 ("fil_Diffuser_1_Wet", 0.0f);
    d._reset_audio();
    // One second of audio covers the 2400 samples of warm-up and the 9600 of the fade, so the
    // exact comparison includes both and the time after them.
    auto l = noise (48000, 0.5f, 1), r = noise (48000, 0.5f, 2);
    const auto l0 = l, r0 = r;
    run (d, l, r);
    EXPECT_EQ (l, l0);
    EXPECT_EQ (r, r0);
}

TEST_F (Blocks2, DiffusorNoteStartGives50MsDryThenFadesIn)
{
    auto& d = block<DiffusorBlock> ("Diffuser_1");
    f.set_01 ("fil_Diffuser_1_Wet", 1.0f);
    d._on_note_on (60.0f);
    // 50 ms and 0.2 s at 48 kHz. The 24000 samples run below are twice the 12000 that both take
    // together.
    EXPECT_EQ (d._warmup_length, 2400);
    EXPECT_EQ (d._fade.steps_to_target, 9600);
    auto l = noise (24000, 0.5f, 3), r = noise (24000, 0.5f, 4);
    const auto l0 = l;
    run (d, l, r);
    for (int i = 0; i < 2400; ++i)
        ASSERT_EQ (l[(size_t) i], l0[(size_t) i]) << i;
    // Counts differences over 32 samples instead of asking for one at each, since the fade starts
    // near zero and a single sample may still come out equal.
    int differing = 0;
    for (int i = 2400; i < 2432; ++i)
        differing += l[(size_t) i] != l0[(size_t) i];
    EXPECT_GT (differing, 0) << "the fade starts right after the warm-up";
    EXPECT_FALSE (d._fade.is_ramping()) << "0.2 s later the effect is fully in";
    EXPECT_EQ (d._fade.current, 1.0f);
}

TEST_F (Blocks2, DiffusorSeedsDecorrelateAMonoInput)
{
    auto& d = block<DiffusorBlock> ("Diffuser_1");
    f.set_01 ("fil_Diffuser_1_Wet", 1.0f);
    f.set_01 ("fil_Diffuser_1_Sugar", 0.8f);
    auto l = noise (48000, 0.5f, 5);
    auto r = l;
    run (d, l, r);
    double lr = 0, ll = 0, rr = 0;
    // Starts at 24000, after warm-up and fade have ended, because the dry signal in them is
    // identical in both channels and would raise the correlation.
    for (size_t i = 24000; i < l.size(); ++i)
    {
        lr += (double) l[i] * r[i];
        ll += (double) l[i] * l[i];
        rr += (double) r[i] * r[i];
    }
    // The normalised correlation would be 1 for identical channels, so staying under 0.9 shows
    // that the two sides are diffused differently.
    EXPECT_LT (lr / std::sqrt (ll * rr), 0.9);
    const auto sugar = f.param ("fil_Diffuser_1_Sugar");
    // The position is not linear in the value: a quarter gives about 0.01 and three quarters about
    // 0.38.
    EXPECT_NEAR (sugar->value->convert_from_01 (0.25f), 0.0101f, 1e-3f);
    EXPECT_NEAR (sugar->value->convert_from_01 (0.75f), 0.382f, 1e-3f);
}

//==============================================================================
TEST_F (Blocks2, CrushStepsAndWet)
{
    const auto amp = f.param ("fil_CrushBlock_1_Amplitude");
    EXPECT_NEAR (amp->value->convert_from_01 (0.5f), 0.97f, 1e-5f);
    // The number of steps is 502 - 500 * amplitude: 0.97 leaves 502 - 485 = 17, and 1.0 leaves 2.
    EXPECT_NEAR (502.0f - 500.0f * amp->value->convert_from_01 (0.5f), 17.0f, 1e-3f) << "steps of 1/17";
    EXPECT_NEAR (502.0f - 500.0f * amp->value->convert_from_01 (1.0f), 2.0f, 1e-4f) << "steps of 1/2";

    auto& c = block<CrushBlock> ("CrushBlock_1");
    std::vector<float> l (64, 0.3f), r (64, 0.3f);
    // The amounts below are read from the crusher itself, so a run has to pass the parameters on
    // first.
    run (c, l, r);
    EXPECT_EQ (c._crush_l.amplitude_amount, 0.0f);
    EXPECT_EQ (c._crush_l.wet_ramp.target, 0.5f);

    // The defaults still change the sound.
    auto x = noise (4800, 0.5f, 6), y = x;
    const auto x0 = x;
    run (c, x, y);
    double diff = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
        diff += std::abs (x[i] - x0[i]);
    // The mean change per sample has to exceed 0.001, so an effect that only passes its input
    // would fail.
    EXPECT_GT (diff / (double) x.size(), 1e-3);

    // Wet 0 returns the dry input once the ramp has settled.
    f.set_01 ("fil_CrushBlock_1_Wet", 0.0f);
    // Lets the wet change take hold without a glide; the comparison below is exact from the first
    // sample.
    c._reset_audio();
    auto p = noise (4800, 0.5f, 7), q = p;
    const auto p0 = p;
    run (c, p, q);
    for (size_t i = 0; i < p.size(); ++i)
        ASSERT_EQ (p[i], p0[i]) << i;
}

TEST_F (Blocks2, CrushPhaseOneLeavesTwoStepsPerTurn)
{
    f.set_01 ("fil_CrushBlock_1_Phase", 1.0f);
    auto& c = block<CrushBlock> ("CrushBlock_1");
    std::vector<float> l (32), r (32);
    run (c, l, r);
    // The same formula as for the amplitude: 502 - 500 * 1 = 2.
    EXPECT_FLOAT_EQ (502.0f - 500.0f * c._crush_l.phase_amount, 2.0f);
}

//==============================================================================
TEST_F (Blocks2, SmartEqDefaultsMonoStaysMonoAndAJumpAfterReset)
{
    const char* names[] { "unrumble", "unmud", "warmth", "presence", "air" };
    const float defaults[] { 0.5f, 0.4f, 0.7f, 0.2f, 0.6f };
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (f.param (juce::String ("z04_03_fil_MagicEq_1_") + names[i])->value->get_ranged_value(), defaults[i]);

    auto& e = block<MagicEqBlock> ("MagicEq_1");
    // Both channels get the same noise, so the exact comparison shows that the two filters run
    // with the same settings and states.
    auto l = noise (4800, 0.5f, 8);
    auto r = l;
    run (e, l, r);
    EXPECT_EQ (l, r);
    // Index 2 is warmth, the third name in the list above, and 0.7 is its default.
    EXPECT_EQ (e._eq_left.amounts[2].ramp.current, 0.7f) << "the first call takes the amounts at once";

    f.set_01 ("z04_03_fil_MagicEq_1_warmth", 0.1f);
    std::vector<float> a (32), b (32);
    run (e, a, b);
    EXPECT_TRUE (e._eq_left.amounts[2].ramp.is_ramping()) << "later changes glide";
    // 0.02 in single precision lies just under 20 ms, so the count comes to 959 and not 960. The
    // 32 samples run so far leave the ramp far from its end.
    EXPECT_EQ (e._eq_left.amounts[2].ramp.steps_to_target, 959);

    e._reset_audio();
    run (e, a, b);
    EXPECT_FLOAT_EQ (e._eq_left.amounts[2].ramp.current, 0.1f) << "after a reset the amounts jump";
}

TEST_F (Blocks2, SmartEqAtItsDefaultsStaysBoundedAndSoundsAtEveryHostRate)
{
    // Its air shelf sits at 12 kHz and its presence bell at 4 kHz: above half of the low rates.
    auto& e = block<MagicEqBlock> ("MagicEq_1");
    // At 8000 Hz half the rate is 4000 Hz, so the bell sits right at the limit and the shelf far
    // above it. At 22050 Hz only the shelf is out of reach.
    for (const double sr : { 8000.0, 11025.0, 16000.0, 22050.0, 32000.0, 44100.0, 96000.0, 192000.0, 384000.0 })
    {
        f.chain->set_sample_rate (sr);
        // Clears what the filters kept from the previous rate and lets the amounts start at their
        // settings.
        e._reset_audio();
        const int n = (int) sr;
        std::vector<float> l ((size_t) n);
        for (int i = 0; i < n; ++i)
            l[(size_t) i] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * i / sr);
        auto r = l;
        run (e, l, r);
        float peak = 0.0f;
        double tail = 0.0;
        for (int i = 0; i < n; ++i)
        {
            ASSERT_TRUE (std::isfinite (l[(size_t) i])) << sr << " Hz, sample " << i;
            peak = std::max (peak, std::abs (l[(size_t) i]));
            // Only the last tenth of the second is measured, after the start has settled. It holds
            // 22 whole periods of the 220 Hz sine.
            if (i >= n - n / 10)
                tail += (double) l[(size_t) i] * l[(size_t) i];
        }
        const double tail_rms = std::sqrt (tail / (n / 10));
        EXPECT_LT (peak, 1.0f) << sr << " Hz";
        // The input has an RMS of 0.3 / √2 = 0.212, so the two limits leave room for the
        // equaliser's gain but catch a lost or growing signal.
        EXPECT_GT (tail_rms, 0.1) << sr << " Hz: the sine still comes through";
        EXPECT_LT (tail_rms, 0.6) << sr << " Hz";
    }
}

//==============================================================================
TEST_F (Blocks2, MbcLiveListSwitchesAndSingleBand)
{
    auto& m = block<MultiBandCompressorBlock> ("MbcBlock_1");
    ASSERT_EQ (m._params.size(), 6u);
    EXPECT_EQ (m._params[MultiBandCompressorBlock::wet], f.param ("z02_01_fil_MbcBlock_1_Wet"));
    EXPECT_EQ (m._params[MultiBandCompressorBlock::use_low], f.param ("z02_01_fil_MbcBlock_1_use_low"));
    EXPECT_EQ (m._params[MultiBandCompressorBlock::use_high], f.param ("z02_01_fil_MbcBlock_1_use_high"));

    // Both switches off: Low and High change nothing.
    auto& other = block<MultiBandCompressorBlock> ("MbcBlock_2");
    f.set_01 ("z02_01_fil_MbcBlock_1_band1", 1.0f);
    f.set_01 ("z02_01_fil_MbcBlock_1_band3", 0.0f);
    // Both start from a reset, so the moved bands would count from the first sample and neither
    // block carries a glide into the comparison.
    for (auto* b : { &m, &other })
        b->_reset_audio();
    auto l = noise (4800, 0.3f, 9), r = noise (4800, 0.3f, 10);
    auto l2 = l, r2 = r;
    run (m, l, r);
    run (other, l2, r2);
    EXPECT_EQ (l, l2);
    EXPECT_FALSE (m._mbc.use_low || m._mbc.use_high);
}

TEST_F (Blocks2, MbcCentredWithBothBandsIsTheCrossoverSumThroughTheSineClip)
{
    auto& m = block<MultiBandCompressorBlock> ("MbcBlock_1");
    f.set_01 ("z02_01_fil_MbcBlock_1_use_low", 1.0f);
    f.set_01 ("z02_01_fil_MbcBlock_1_use_high", 1.0f);
    m._reset_audio();

    // The same split and sum through the compressor alone, the block's reference.
    MultiBandCompressor reference;
    reference.set_sample_rate (48000.0);
    reference.use_low = reference.use_high = true;

    auto l = noise (4800, 0.01f, 11), r = noise (4800, 0.01f, 12);
    auto rl = l, rr = r;
    run (m, l, r);
    // Uses the same pieces of 32 as the block's run, so that anything updated once per call
    // happens at the same samples.
    for (size_t start = 0; start < rl.size(); start += 32)
        reference.process (rl.data() + start, rr.data() + start, 32);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_NEAR (l[i], rl[i], 1e-7f) << i;

    // Small signals come out about 3π/4 louder than the all-pass sum.
    double in = 0, out = 0;
    // The run overwrote the input, so it is made again from the same seed, 11.
    const auto x = noise (4800, 0.01f, 11);
    // Skips the first 50 ms, while the filters settle.
    for (size_t i = 2400; i < l.size(); ++i)
    {
        in += (double) x[i] * x[i];
        out += (double) l[i] * l[i];
    }
    // For small inputs a sine clip is close to a straight line, so the ratio of the RMS values
    // gives its slope, about 2.356. At a level of 0.01 the curvature hardly matters.
    EXPECT_NEAR (std::sqrt (out / in), 3.0 * juce::MathConstants<double>::pi / 4.0, 0.15);
}

TEST_F (Blocks2, MbcWetZeroPassesAndTheSignSelectsTheDirection)
{
    auto& m = block<MultiBandCompressorBlock> ("MbcBlock_1");
    f.set_01 ("z02_01_fil_MbcBlock_1_Wet", 0.0f);
    m._reset_audio();
    auto l = noise (4800, 0.5f, 13), r = noise (4800, 0.5f, 14);
    const auto l0 = l;
    run (m, l, r);
    EXPECT_EQ (l, l0);

    // Downward on a quiet signal leaves it quieter than upward does.
    double levels[2] {};
    int k = 0;
    for (const float position : { 1.0f, 0.0f })
    {
        // Each direction gets its own strip and the same noise, so the two levels differ by the
        // band position alone.
        test::StripFixture s { make_def() };
        s.set_01 ("z02_01_fil_MbcBlock_1_band2", position);
        auto& b = s.block<MultiBandCompressorBlock> ("MbcBlock_1");
        b._reset_audio();
        auto x = noise (48000, 0.05f, 15), y = x;
        run (b, x, y);
        // Sums only the second half, when the band amount and the compressor's levels have
        // settled.
        for (size_t i = 24000; i < x.size(); ++i)
            levels[k] += (double) x[i] * x[i];
        ++k;
    }
    EXPECT_LT (levels[0], levels[1]) << "positive: downward, negative: upward";
}

TEST_F (Blocks2, MbcBandAmountsGlideOver50MsInStepsOfOneCall)
{
    auto& m = block<MultiBandCompressorBlock> ("MbcBlock_1");
    std::vector<float> l (32), r (32);
    run (m, l, r);
    EXPECT_EQ (m._param_ramps[MultiBandCompressorBlock::band2].steps_to_target, 2400);
    f.set_01 ("z02_01_fil_MbcBlock_1_band2", 1.0f);
    run (m, l, r);
    // The amount is read after a single ramp step, 1 / 2400 = 0.0004, and the ramp then moves on
    // by the call's 32 samples.
    const float first = m._mbc.mid_amount;
    EXPECT_GT (first, 0.0f);
    EXPECT_LT (first, 0.01f);
    run (m, l, r);
    // The second call therefore reads step 34, about 0.0142, which is 33 steps after the first.
    EXPECT_NEAR (m._mbc.mid_amount - first, 33.0f / 2400.0f, 1e-4f) << "one step plus the call's 32 samples";
}

TEST_F (Blocks2, ProcessingAllocatesNothing)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    // Turns on the low band, so that the count also covers processing with a split band.
    f.set_01 ("z02_01_fil_MbcBlock_1_use_low", 1.0f);
    EXPECT_EQ (test::allocations_while_processing ({ &block<VoiceBlock> ("Diffuser_1"), &block<VoiceBlock> ("CrushBlock_1"),
                                                    &block<VoiceBlock> ("MagicEq_1"), &block<VoiceBlock> ("MbcBlock_1") }),
               0);
}

// The diffusor and the compressor mix their dry input back in: a broken input sample comes out in
// its own piece (the effect paths clear themselves), as the output stage expects of any block.
const test::RobustnessRows rows {
    { "DiffusorBlock", [] { return test::block_under_test (make_def, "Diffuser_1", test::param_ids ("fil_Diffuser_1_", { "Wet", "Sugar" })); },
      40.0f, 4.0e6f, true, true },
    { "CrushBlock",
      [] { return test::block_under_test (make_def, "CrushBlock_1", test::param_ids ("fil_CrushBlock_1_", { "Wet", "Amplitude", "Phase" })); },
      4.0f, 1.0e6f },
    { "MagicEqBlock",
      []
      {
          return test::block_under_test (make_def, "MagicEq_1",
                                         test::param_ids ("z04_03_fil_MagicEq_1_", { "unrumble", "unmud", "warmth", "presence", "air" }));
      },
      40.0f, 4.0e6f },
    { "MultiBandCompressorBlock",
      []
      {
          // Lists the six parameters of the block, switches included, so the checks can also
          // change the number of bands.
          return test::block_under_test (make_def, "MbcBlock_1",
                                         test::param_ids ("z02_01_fil_MbcBlock_1_", { "band1", "band2", "band3", "use_low", "use_high", "Wet" }));
      },
      100.0f, 1.0e7f, true, true },
};

} // namespace
} // namespace tlvn
