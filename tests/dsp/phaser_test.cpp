// The phaser: its sweep range, the LFO's start and update points, the depth law and silence.

#include "dsp/phaser.h"
#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <vector>

namespace tlvn
{
namespace phaser_test
{

// One phaser with a buffer per channel. run gives both channels the same constant and processes in
// place, so l and r hold the output afterwards; the phaser keeps its state from one run to the
// next.
struct PhaserFixture : ::testing::Test
{
    Phaser phaser;
    std::vector<float> l, r;

    void run (int n, float value = 0.0f)
    {
        l.assign ((size_t) n, value);
        r.assign ((size_t) n, value);
        StereoBuffer io (l.data(), r.data(), n);
        phaser.process (io, io, n);
    }
};

TEST (Phaser, TheSweepTopIsHalfTheRateBelow40kHzAnd20kHzAbove)
{
    // 15680 is 0.49 * 32000, a little under half the rate. The same share of 48000 would be 23520,
    // which is over the 20000 ceiling.
    EXPECT_EQ (JucePhaser::top_for (32000.0), 15680.0f);
    EXPECT_EQ (JucePhaser::top_for (48000.0), 20000.0f);
    EXPECT_EQ (JucePhaser::top_for (96000.0), 20000.0f);
}

TEST_F (PhaserFixture, CentreMapsLogarithmicallyBetween20HzAndTheTop)
{
    phaser.set_sample_rate (48000.0);
    // 632.456 is the square root of 20 * 20000, the midpoint on a log scale.
    for (const auto& [hz, normalised] : { std::pair { 20.0f, 0.0f }, std::pair { 20000.0f, 1.0f }, std::pair { 632.456f, 0.5f } })
    {
        phaser.centre_hz = hz;
        // A new centre_hz reaches the stage during process, so a few samples have to run before
        // the check.
        run (4);
        EXPECT_NEAR (phaser.stage->normalised_centre, normalised, 1e-4f) << hz;
    }
}

TEST_F (PhaserFixture, AfterResetTheFirstLfoValueIsSinOfMinusPiSoTheCutoffStartsAtTheCentre)
{
    phaser.centre_hz = 1000.0f;
    phaser.depth = 1.0f;
    phaser.set_sample_rate (48000.0);
    // A single sample is enough, because the first one after a reset is an update point.
    run (1);
    EXPECT_NEAR (phaser.stage->stages[0].cutoff, 1000.0f, 0.5f);
    for (const auto& stage : phaser.stage->stages)
        EXPECT_EQ (stage.cutoff, phaser.stage->stages[0].cutoff);
    // Then the LFO (minus the sine of the phase) pulls it down.
    run (8);
    EXPECT_LT (phaser.stage->stages[0].cutoff, 1000.0f);
}

TEST_F (PhaserFixture, UpdatePointsStayFourSamplesApartAcrossBlocks)
{
    phaser.rate = 1.0f; // the stage's own: no rate ramp
    phaser.set_sample_rate (48000.0);
    auto& s = *phaser.stage;
    // The counter cycles through 0 to 3 and an update falls where it is 0. Starting at 2, it
    // reaches 0 at i = 2 and stands at 3 after five samples, so the next block updates at i = 1.
    s.update_counter = 2;
    const float phase = s.lfo_phase;
    run (5); // i = 2 only
    EXPECT_EQ (s.update_counter, 3);
    // The LFO advances once per update, so its step uses the reduced lfo_sample_rate. One update
    // and then two more make three steps.
    const float one_step = (juce::MathConstants<float>::twoPi / s.lfo_sample_rate) * s.lfo_frequency.target;
    EXPECT_NEAR (s.lfo_phase - phase, one_step, 1e-7f);
    run (8); // i = 1 and 5
    EXPECT_NEAR (s.lfo_phase - phase, 3.0f * one_step, 1e-6f);
    EXPECT_EQ (s.update_counter, 3);
}

TEST_F (PhaserFixture, DepthZeroHoldsTheCutoffAtTheCentreAndFeedbackSignCounts)
{
    phaser.depth = 0.0f;
    phaser.centre_hz = 700.0f;
    phaser.set_sample_rate (44100.0);
    // 100 blocks of 32 are 3200 samples, more than the 2205 the ramp takes at 44.1 kHz.
    for (int k = 0; k < 100; ++k)
        run (32, 0.25f); // the depth ramp ends (50 ms)
    for (int k = 0; k < 100; ++k)
    {
        run (32, 0.25f);
        ASSERT_NEAR (phaser.stage->stages[3].cutoff, 700.0f, 0.5f);
    }

    // At DC the six allpasses pass the signal unchanged: a positive feedback subtracts the
    // output (x / (1 + g)), a negative one adds it (x / (1 - g)).
    for (const auto& [g, expected] : { std::pair { 0.5f, 0.25f / 1.5f }, std::pair { -0.5f, 0.25f / 0.5f } })
    {
        Phaser p;
        p.depth = 0.0f;
        p.feedback = g;
        p.set_sample_rate (44100.0);
        std::vector<float> a (44100, 0.25f), b (44100, 0.25f);
        StereoBuffer io (a.data(), b.data(), 44100);
        p.process (io, io, 44100);
        EXPECT_NEAR (a.back(), expected, 1e-3f) << g;
        EXPECT_EQ (a.back(), b.back());
    }
}

TEST_F (PhaserFixture, ResetThenSilenceGivesExactZeros)
{
    phaser.feedback = 0.9f;
    phaser.depth = 1.0f;
    phaser.rate = 3.0f;
    phaser.set_sample_rate (48000.0);
    // Fills the filters and the feedback path with a loud signal first, so that anything reset
    // forgets would be heard in the silence that follows.
    run (4800, 0.8f);
    phaser.reset();
    run (4800);
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_EQ (l[i], 0.0f);
        ASSERT_EQ (r[i], 0.0f);
    }
}

TEST_F (PhaserFixture, ProcessingAllocatesNothing)
{
    // Without the counting hook the count would prove nothing, so the test is skipped rather than
    // passed.
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    phaser.set_sample_rate (48000.0);
    // The buffer and the sample rate are set up before the counter starts, so their allocations
    // stay out of the count.
    StereoBuffer io (32);
    test::AllocationCounter counter;
    for (int k = 0; k < 20; ++k)
    {
        phaser.centre_hz = 100.0f + 50.0f * (float) k;
        phaser.process (io, io, 32);
    }
    EXPECT_EQ (counter.allocations(), 0);
}

} // namespace
} // namespace tlvn
