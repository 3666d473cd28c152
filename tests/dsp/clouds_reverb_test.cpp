// The algorithmic reverb and its network: seeded values, curves, the stages, the late line's
// return, the control mappings, the set-up, the gate, silence, oversized calls and threads.

#include "dsp/clouds_reverb.h"
#include "support/allocation_counter.h"
#include "support/log_capture.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace tlvn
{
namespace clouds_reverb_test
{

using namespace CloudsFX;
// The diffusers of the other reverbs share these names one namespace up.
using CloudsFX::AllpassDiffuser;
using CloudsFX::ModulatedAllpass;
using AudioLib::ShaRandom;
using AudioLib::ValueTables;

// Fixes the random stream bit by bit, because values derived from a seed change if the byte order,
// the scaling or the chaining of digests changes.
TEST (ShaRandom, KnownValuesAndTheSecondDigestChainedFromTheFirst)
{
    const auto two = ShaRandom::Generate (0, 2);
    ASSERT_EQ (two.size(), 2u);
    EXPECT_EQ (two[0], 0.9587453417383939);
    EXPECT_EQ (two[1], 0.47673807327559636);
    EXPECT_EQ (ShaRandom::Generate (0, 2, 0.0), two);

    // Nine values need two digests; the ninth is the first word of the digest of the first
    // digest's leading 8 bytes.
    const long long seed = -1234567;
    const auto nine = ShaRandom::Generate (seed, 9);
    uint8_t message[8];
    // The seed enters the hash as 8 bytes, lowest byte first.
    for (int i = 0; i < 8; ++i)
        message[i] = (uint8_t) ((uint64_t) seed >> (8 * i));
    const auto first = juce::SHA256 (message, 8).getRawData();
    // A digest of 32 bytes yields eight 4-byte words, so the ninth value needs a second one, made
    // from only the first 8 bytes of the first.
    const auto second = juce::SHA256 (first.getData(), 8).getRawData();
    const auto* b = static_cast<const uint8_t*> (second.getData());
    const uint32_t word = (uint32_t) b[0] | ((uint32_t) b[1] << 8) | ((uint32_t) b[2] << 16) | ((uint32_t) b[3] << 24);
    // The factor is 1 / (2^32 - 1), so the largest word maps to exactly 1.
    EXPECT_EQ (nine[8], word * 2.3283064370807974e-10);
    // Asking for fewer values gives the start of the same stream.
    EXPECT_EQ (ShaRandom::Generate (seed, 8), std::vector<double> (nine.begin(), nine.begin() + 8));

    // The cross-seed blends towards the complement's stream.
    const auto a = ShaRandom::Generate (seed, 4);
    const auto c = ShaRandom::Generate (~seed, 4);
    const auto half = ShaRandom::Generate (seed, 4, 0.5);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_DOUBLE_EQ (half[i], 0.5 * (a[i] + c[i]));
}

TEST (ValueTables, CurvesRunFromExactZeroToOne)
{
    // No reverb is built in this test, so the tables have to be filled by hand before they are
    // read.
    ValueTables::ensure_filled();
    for (const auto* t : { &ValueTables::Response2Oct, &ValueTables::Response3Oct, &ValueTables::Response4Oct,
                           &ValueTables::Response5Oct, &ValueTables::Response6Oct, &ValueTables::Response2Dec,
                           &ValueTables::Response3Dec, &ValueTables::Response4Dec })
    {
        EXPECT_EQ ((*t)[0], 0.0);
        EXPECT_NEAR ((*t)[4000], 1.0, 1e-15);
    }
    // The curve over n decades is (10^(n·x) - 1) / (10^n - 1): two decades at 0.5 give (10 - 1) /
    // (100 - 1).
    EXPECT_NEAR (ValueTables::Get (ValueTables::Response2Dec, 0.5), 9.0 / 99.0, 1e-12);
    EXPECT_NEAR (ValueTables::Get (ValueTables::Response3Dec, 0.5), (std::pow (10.0, 1.5) - 1.0) / 999.0, 1e-12);
    EXPECT_EQ (FastSin::data[0], 0.0);
    EXPECT_NEAR (FastSin::data[8192], 1.0, 1e-15);
}

// The only tap sits at position 0, so the output is a scaled copy: 0.75 times the input for a gain
// of 0.25, and silence for a gain of 1.
TEST (MultitapDiffuser, OneTapIsTheUndelayedInputTimesOneMinusGain)
{
    for (const double gain : { 0.25, 1.0 })
    {
        MultitapDiffuser m;
        m.tap_count = 1;
        m.gain = gain;
        // Puts the tap count and gain set above into effect; it has to run before the positions
        // and output are checked.
        m.Update();
        ASSERT_EQ (m.positions, std::vector<int> { 0 });
        const double x[] { 1.0, -0.5, 0.25 };
        m.process (x, 3);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (m.output[(size_t) i], x[i] * (1.0 - gain)) << gain;
    }
}

TEST (ModulatedAllpass, PlainStageImpulseIsMinusGThenTheAllpassSeries)
{
    PhaseSource phases;
    ModulatedAllpass stage (phases.next_phase());
    const double g = 0.5;
    stage.feedback = g;
    stage.delay = 10;
    std::vector<double> x (64, 0.0);
    x[0] = 1.0;
    stage.process (x.data(), 64);
    EXPECT_EQ (stage.output[0], -g);
    for (int i = 1; i < 64; ++i)
    {
        // With g = 0.5 and a delay of 10 the echoes are 0.75 at sample 10, 0.375 at 20 and 0.1875
        // at 30, with zero between them.
        const double expected = i % 10 == 0 ? (1.0 - g * g) * std::pow (g, i / 10 - 1) : 0.0;
        EXPECT_NEAR (stage.output[(size_t) i], expected, 1e-15) << i;
    }
}

TEST (ModulatedDelay, AnUnmodulatedDelayOf441ReturnsTheImpulse441SamplesLater)
{
    PhaseSource phases;
    ModulatedDelay d (phases.next_phase());
    d.delay = 441;
    std::vector<double> x (1000, 0.0);
    x[20] = 1.0; // after the first update, at sample 8
    d.Process (x.data(), 1000);
    // Compared exactly: a whole-number delay must not spread the impulse over neighbouring
    // samples.
    for (int i = 0; i < 1000; ++i)
        EXPECT_EQ (d.output[(size_t) i], i == 461 ? 1.0 : 0.0) << i;
}

// Follows a single impulse once round the late line. The other stages are reduced to known
// whole-sample delays, so the arrival of the return can be worked out by adding them up.
TEST (DelayLine, WhatALineStoresReturns8192SamplesLaterTimesMinusFeedback)
{
    PhaseSource phases;
    DelayLine line (phases);
    line.diffuser_first = false;
    line.delay = 441;
    line.feedback = 0.5;
    // One stage with a delay of 1 and no feedback only shifts the signal by a sample, so the
    // diffuser adds nothing else to the result.
    line.late_diffuser.set_stage_count (1);
    line.late_diffuser.stages[0]->delay = 1;
    line.late_diffuser.stages[0]->feedback = 0.0;

    // Blocks of 100: the return does not depend on how the signal is cut.
    std::vector<double> x (100, 0.0), returned;
    // Ninety blocks make 9000 samples, enough to reach the return at 8654.
    for (int block = 0; block < 90; ++block)
    {
        std::fill (x.begin(), x.end(), 0.0);
        if (block == 0)
            x[20] = 1.0;
        line.process (x.data(), 100);
        // Copies what the line took in during this block; the next call overwrites it.
        returned.insert (returned.end(), line.line_in.begin(), line.line_in.begin() + 100);
    }
    // The impulse leaves the delay at 461 and the one-sample stage at 462; the DC blocker's
    // first output is the sample itself.
    const size_t back = 462 + 8192;
    EXPECT_EQ (returned[back], -0.5);
    for (size_t i = 21; i < back; ++i)
        ASSERT_EQ (returned[i], 0.0) << i;
    // After an impulse a DC blocker with a pole at 0.995 gives 0.995 - 1 = -0.005, which the
    // feedback of -0.5 turns into 0.0025.
    EXPECT_NEAR (returned[back + 1], -0.5 * (0.995 - 1.0), 1e-7) << "then the blocker's decay";
}

//==============================================================================
struct CloudsFixture : ::testing::Test
{
    static constexpr double sr = 44100.0;

    // Feeds the reverb in blocks of up to 32 samples through views of the full buffers. The result
    // holds the whole left channel followed by the whole right one, so n input samples give 2n
    // values. The last block may be shorter: 4410 samples end with one of 26.
    static std::vector<float> run (CloudsReverb& r, std::vector<float> left, std::vector<float> right)
    {
        const int n = (int) left.size();
        StereoBuffer in (left.data(), right.data(), n);
        std::vector<float> ol ((size_t) n), orr ((size_t) n);
        StereoBuffer out (ol.data(), orr.data(), n);
        for (int start = 0; start < n; start += 32)
        {
            const int len = std::min (32, n - start);
            auto vi = StereoBuffer::view_of (in, start, len);
            auto vo = StereoBuffer::view_of (out, start, len);
            r.process (vi, vo, len);
        }
        ol.insert (ol.end(), orr.begin(), orr.end());
        return ol;
    }

    // The seed makes the noise repeatable. Values lie between -level and +level.
    static std::vector<float> noise (int n, float level, int seed)
    {
        juce::Random random (seed);
        std::vector<float> x ((size_t) n);
        for (auto& v : x)
            v = level * (2.0f * random.nextFloat() - 1.0f);
        return x;
    }
};

TEST_F (CloudsFixture, CentredControlsGiveTheStatedSettings)
{
    CloudsReverb r;
    r.set_sample_rate (sr);
    // No control is touched, so these are the settings that the defaults lead to. They agree with
    // the mappings at 0.5: 109 ms, 6 lines, and an early level of 9 / 99 from the two-decade
    // curve.
    for (const auto* ch : { &r.ctrl->left, &r.ctrl->right })
    {
        EXPECT_NEAR (ch->early_level, 0.0909090909, 1e-9);
        EXPECT_EQ (ch->line_count, 6);
        EXPECT_EQ (ch->params[LINE_DELAY], 109.0);
        EXPECT_NEAR (ch->params[LINE_DECAY], 1.8876731, 1e-6);
        EXPECT_EQ (ch->multitap.tap_count, 25);
        EXPECT_EQ (ch->early_diffuser.stage_count, 4);
        EXPECT_NEAR (ch->main_level, 1.0, 1e-15);
    }
}

TEST (CloudsReverb, ControlMappings)
{
    ValueTables::ensure_filled();
    // Space works backwards: the higher the control, the shorter the line, from about 1000 ms at 0
    // down to 20 ms at 1.
    for (const auto& [space, ms] : { std::pair { 1.0f, 20.0 }, { 0.75f, 41.0 }, { 0.5f, 109.0 }, { 0.25f, 323.0 } })
        EXPECT_EQ (CloudsReverb::line_delay_ms_for (space), ms) << space;
    EXPECT_NEAR (CloudsReverb::line_delay_ms_for (0.0f), 1000.0, 1.0);
    EXPECT_NEAR (CloudsReverb::decay_s_for (0.0f), 0.05, 1e-12);
    EXPECT_NEAR (CloudsReverb::decay_s_for (1.0f), 60.0, 1e-9);
    // The counts fit lush × 12 with at least one line, so 0.25 gives 3 and 0 still gives 1.
    for (const auto& [lush, lines] : { std::pair { 0.0f, 1 }, { 0.25f, 3 }, { 0.5f, 6 }, { 0.75f, 9 }, { 1.0f, 12 } })
        EXPECT_EQ (CloudsReverb::line_count_for (lush), lines) << lush;
}

TEST_F (CloudsFixture, ControlsOutsideTheRangeAreClampedAndANaNKeepsTheLastValue)
{
    CloudsReverb r;
    r.set_sample_rate (sr);
    std::vector<float> x (32, 0.0f);
    r.lush = 7.0f;
    r.space = -3.0f;
    r.size = 2.0f;
    r.early = NAN;
    // Controls reach the network while a block is processed, so one silent block is enough to
    // apply them. The out-of-range values then act like lush 1, space 0 and size 1.
    run (r, x, x);
    EXPECT_EQ (r.ctrl->left.line_count, 12);
    EXPECT_NEAR (r.ctrl->left.params[LINE_DELAY], 1000.0, 1.0);
    EXPECT_NEAR (r.ctrl->left.params[LINE_DECAY], 60.0, 1e-9);
    EXPECT_NEAR (r.ctrl->left.early_level, 0.0909090909, 1e-9) << "the set-up's early level stays";
}

TEST_F (CloudsFixture, TheLineSeedsWrapIn32Bits)
{
    CloudsReverb r;
    r.set_sample_rate (sr);
    // Multiples of 501000000 kept as signed 32-bit values. The fifth, 2505000000, is past the
    // largest int and becomes 2505000000 - 4294967296 = -1789967296.
    const int seeds[] { 501000000, 1002000000, 1503000000, 2004000000, -1789967296, -1288967296,
                        -787967296, -286967296, 214032704, 715032704, 1216032704, 1717032704 };
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ (r.ctrl->right.lines[(size_t) i]->late_diffuser.seed, seeds[i]) << i;
}

TEST_F (CloudsFixture, InputBelowTheGateSoundsLikeSilenceAndResetGivesExactZero)
{
    CloudsReverb quiet, heard;
    quiet.set_sample_rate (sr);
    heard.set_sample_rate (sr);
    // Not silence, but low enough to fall under the gate, so even the output must be exactly zero.
    const auto tiny = noise (4410, 3.1e-5f, 1);
    for (const float v : run (quiet, tiny, tiny))
        ASSERT_EQ (v, 0.0f);

    const auto loud = noise (4410, 0.5f, 2);
    // Shows that the network does sound above the gate; without it, the zero checks could pass on
    // a reverb that never answers.
    const auto wet = run (heard, loud, loud);
    EXPECT_GT (*std::max_element (wet.begin(), wet.end()), 0.01f);
    EXPECT_NE (wet[0], 0.0f) << "no pre-delay: the first tap and the diffuser answer at once";
    heard.reset();
    for (const float v : run (heard, std::vector<float> (8820, 0.0f), std::vector<float> (8820, 0.0f)))
        ASSERT_EQ (v, 0.0f);
}

TEST_F (CloudsFixture, ACallOfNoSamplesWritesNothing)
{
    CloudsReverb r;
    r.set_sample_rate (sr);
    float l = 7.0f, rr = 8.0f;
    // The buffer points at two real samples but has a length of 0, so a write would show up as a
    // changed 7 or 8.
    StereoBuffer io (&l, &rr, 0);
    r.process (io, io, 0);
    EXPECT_EQ (l, 7.0f);
    EXPECT_EQ (rr, 8.0f);
}

TEST_F (CloudsFixture, AnOversizedControllerCallIsProcessedAndLoggedOnceByTheMessageThread)
{
    CloudsReverb r;
    r.set_sample_rate (sr);
    test::LogCapture log;
    for (int k = 0; k < 2; ++k)
    {
        // The output starts at 9.0, a marker that reveals a sample the call failed to write.
        std::vector<float> l = noise (10000, 0.5f, 3), rr = l, ol (10000, 9.0f), orr (10000, 9.0f);
        // Calls the controller directly, since run() would cut the 10000 samples into blocks of
        // 32.
        r.ctrl->process (l.data(), rr.data(), ol.data(), orr.data(), 10000);
        for (int i = 0; i < 10000; ++i)
            ASSERT_TRUE (std::isfinite (ol[(size_t) i]) && ol[(size_t) i] != 9.0f) << i;
        EXPECT_TRUE (log.static_errors().isEmpty()) << "the processing thread writes no log";
    }
    // The processing calls only leave a note of the size; the text is logged here. Two oversized
    // calls still give one entry. The report is made once per process, so an earlier one would
    // leave this test nothing to find.
    CloudsFX::RevCtrler::MT_report_block_size();
    EXPECT_EQ (log.static_errors(), juce::StringArray { "invalid buf size8192" });

    std::vector<float> l = noise (10000, 0.5f, 4), rr = l, ol (10000), orr (10000);
    r.ctrl->process (l.data(), rr.data(), ol.data(), orr.data(), 10000);
    CloudsFX::RevCtrler::MT_report_block_size();
    EXPECT_EQ (log.static_errors().size(), 1) << "once per process";
}

TEST_F (CloudsFixture, TheHighestHostRatesStayInsideTheStageMemories)
{
    for (const double rate : { 352800.0, 384000.0 })
    {
        CloudsReverb r;
        r.set_sample_rate (rate);
        // Lush at 1 runs all twelve lines, and space at 0 gives them their longest delay, about
        // 384000 samples at the higher rate.
        r.lush = 1.0f;
        r.space = 0.0f;
        r.size = 1.0f;
        for (const float v : run (r, noise (8192, 1.0f, 4), noise (8192, 1.0f, 5)))
            ASSERT_TRUE (std::isfinite (v));
        for (const auto& line : r.ctrl->left.lines)
            for (const auto& stage : line->late_diffuser.stages)
                EXPECT_LE (stage->read_next, ModulatedAllpass::buffer_len - 1);
    }
}

TEST_F (CloudsFixture, EqualInputsDifferOnlyThroughTheModulationPhases)
{
    CloudsReverb a, b;
    a.set_sample_rate (sr);
    b.set_sample_rate (sr);
    const auto x = noise (8192, 0.5f, 6);
    const auto wa = run (a, x, x);
    EXPECT_EQ (wa, run (b, x, x)) << "each reverb draws its phases from its own fixed seed";
    // Compares the left half of the result with the right half: the same input must still give two
    // different channels.
    EXPECT_NE (std::vector<float> (wa.begin(), wa.begin() + 8192), std::vector<float> (wa.begin() + 8192, wa.end()));
}

TEST (CloudsReverb, ReverbsBuiltOnTwoThreadsAtOnceSeeCompleteTables)
{
    // A fresh process: nothing has filled the tables before these two constructors race.
    std::unique_ptr<CloudsReverb> a, b;
    // Each thread writes only its own pointer, and the joins below finish before either is read,
    // so the filling of the shared tables is the one thing the threads compete for.
    std::thread ta ([&a] { a = std::make_unique<CloudsReverb>(); });
    std::thread tb ([&b] { b = std::make_unique<CloudsReverb>(); });
    ta.join();
    tb.join();
    // The last entry of one table and the sine's peak are read as signs that the tables were
    // complete.
    EXPECT_NEAR (ValueTables::Response2Dec[4000], 1.0, 1e-15);
    EXPECT_NEAR (FastSin::data[8192], 1.0, 1e-15);
    a->set_sample_rate (48000.0);
    b->set_sample_rate (48000.0);
    EXPECT_NEAR (a->ctrl->left.early_level, 0.0909090909, 1e-9);
    EXPECT_EQ (a->ctrl->left.params, b->ctrl->left.params);
}

TEST_F (CloudsFixture, ProcessingAndControlChangesAllocateNothing)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    CloudsReverb r;
    r.set_sample_rate (48000.0);
    StereoBuffer io (32);
    test::AllocationCounter counter;
    // The controls move at every block: size rises while space falls, and lush cycles through
    // sevenths, so the line count goes both up and down while the counter runs.
    for (int k = 0; k < 100; ++k)
    {
        r.size = (float) k / 100.0f;
        r.space = 1.0f - (float) k / 100.0f;
        r.lush = (float) (k % 7) / 7.0f;
        r.early = (float) (k % 3) / 3.0f;
        io.left()[0] = 0.5f;
        r.process (io, io, 32);
    }
    // Inside the counted stretch on purpose, so reset is held to the same rule as processing.
    r.reset();
    EXPECT_EQ (counter.allocations(), 0);
}

} // namespace
} // namespace tlvn
