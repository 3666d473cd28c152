// The ensemble chorus: its fixed lines, the thickness law, fades, feedback and the depth law.

#include "dsp/chorus.h"
#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <vector>

namespace tlvn
{
namespace chorus_test
{

// Keeps one chorus for a whole test, so fades, phases and delay contents carry on from one run to
// the next.
struct ChorusFixture : ::testing::Test
{
    static constexpr double sr = 48000.0;
    Chorus chorus;
    std::vector<float> l, r;

    // Refills both channels with a constant and processes them in place, so afterwards l and r
    // hold the output of this run only.
    void run (int n, float left_in = 0.0f, float right_in = 0.0f)
    {
        l.assign ((size_t) n, left_in);
        r.assign ((size_t) n, right_in);
        StereoBuffer io (l.data(), r.data(), n);
        chorus.process (io, io, n);
    }
};

// The pairs fit thickness × 20 taken down to an even number and held within 2 and 20: 0.15 gives 3
// and so 2 lines, 0.5 gives 10.
TEST (Chorus, ThicknessGivesAnEvenLineCountFrom2To20)
{
    for (const auto& [t, lines] : { std::pair { 0.0f, 2 }, std::pair { 0.09f, 2 }, std::pair { 0.15f, 2 }, std::pair { 0.2f, 4 },
                                    std::pair { 0.5f, 10 }, std::pair { 1.0f, 20 }, std::pair { 3.0f, 20 }, std::pair { -1.0f, 2 } })
        EXPECT_EQ (Chorus::active_lines (t), lines) << t;
}

TEST (Chorus, EveryChorusHasTheSameLinesFromItsFixedSeed)
{
    Chorus a, b;
    // Repeats the draws in order, centre first and then rate for each line. One extra or swapped
    // draw would shift the values after it.
    juce::Random random (271828165756);
    for (int j = 0; j < Chorus::max_lines; ++j)
    {
        const float u = random.nextFloat();
        const float v = random.nextFloat();
        EXPECT_EQ (a.lines[(size_t) j].centre_ms, 0.2f + 5.0f * u);
        EXPECT_EQ (a.lines[(size_t) j].swing_ms, a.lines[(size_t) j].centre_ms);
        EXPECT_EQ (a.rate_factors[(size_t) j], 0.02f + 10.0f * v);
        EXPECT_EQ (a.rate_factors[(size_t) j], b.rate_factors[(size_t) j]);
        EXPECT_EQ (a.pans[(size_t) j], j % 2 == 0 ? 1.0f : 0.0f);
        EXPECT_GE (a.lines[(size_t) j].centre_ms, 0.2f);
        EXPECT_LE (a.lines[(size_t) j].centre_ms, 5.2f);
    }
}

TEST_F (ChorusFixture, FeedbackOf1IsUsedAs0999)
{
    chorus.feedback = 1.0f;
    chorus.set_sample_rate (sr);
    // The lines take over the feedback during processing, so a block has to run before it can be
    // read from them.
    run (32);
    EXPECT_EQ (chorus.lines[0].feedback, 0.999f);
    EXPECT_EQ (chorus.lines[Chorus::max_lines - 1].feedback, 0.0f) << "inactive lines keep theirs";
}

TEST_F (ChorusFixture, DepthZeroIsAFixedCentreDelayPlusOneSample)
{
    chorus.depth = 0.0f;
    chorus.feedback = 0.0f;
    chorus.thickness = 0.0f;
    chorus.set_sample_rate (sr);
    run (2000); // the two lines fade in
    l.assign (2000, 0.0f);
    r.assign (2000, 0.0f);
    r[0] = 1.0f; // the right input feeds line 0, which sounds on the left
    StereoBuffer io (l.data(), r.data(), 2000);
    chorus.process (io, io, 2000);

    // A delay between two samples splits the impulse over both: 48.25 samples would give 0.75 at
    // index 49 and 0.25 at index 50, counting the one extra sample.
    const float d = chorus.lines[0].centre_ms * (float) (0.001 * sr);
    const int whole = (int) d;
    const float frac = d - (float) whole;
    for (int i = 0; i < 2000; ++i)
    {
        const float expected = i == whole + 1 ? 1.0f - frac : (i == whole + 2 ? frac : 0.0f);
        ASSERT_NEAR (l[(size_t) i], expected, 1e-6f) << i; // two lines: the level is 1
    }
}

TEST_F (ChorusFixture, DepthOneSwingsTheDelayBetweenZeroAndTwiceTheCentre)
{
    chorus.depth = 1.0f;
    chorus.rate = 1.0f;
    chorus.set_sample_rate (sr);
    float lo = 1e9f, hi = 0.0f;
    auto& line = chorus.lines[0];
    // 64000 samples in all. The delay is read once per block and can miss the exact turning
    // points, hence the tolerance of 2% of the centre.
    for (int k = 0; k < 2000; ++k)
    {
        run (32);
        lo = std::min (lo, line.applied);
        hi = std::max (hi, line.applied);
    }
    const float centre = line.centre_ms * line.samples_per_ms;
    EXPECT_NEAR (lo, 0.0f, 0.02f * centre);
    EXPECT_NEAR (hi, 2.0f * centre, 0.02f * centre);
    EXPECT_LT ((int) hi + 2, line.line.size) << "the line holds the longest swing";
}

TEST_F (ChorusFixture, LinesFadeOverTenMsAndFreezeAtZeroGain)
{
    chorus.thickness = 0.1f;
    chorus.set_sample_rate (sr);
    run (960, 0.5f, 0.5f);
    EXPECT_EQ (chorus.line_gains[2].current, 0.0f);
    const float frozen_phase = chorus.lines[5].phase;
    const int frozen_pos = chorus.lines[5].line.write_pos;
    EXPECT_EQ (frozen_pos, 0);

    chorus.thickness = 1.0f;
    // Half of the 480-sample fade, so the gain of the last line should be near 0.5.
    run (240, 0.5f, 0.5f);
    EXPECT_GT (chorus.line_gains[19].current, 0.4f);
    EXPECT_LT (chorus.line_gains[19].current, 0.6f);
    run (240, 0.5f, 0.5f);
    EXPECT_EQ (chorus.line_gains[19].current, 1.0f) << "10 ms at 48 kHz is 480 samples";
    EXPECT_NE (chorus.lines[5].phase, frozen_phase);

    chorus.thickness = 0.1f;
    // Fades the extra lines out completely first. The position and phase are noted only after
    // that, since a line still runs while it fades.
    run (480, 0.5f, 0.5f);
    EXPECT_EQ (chorus.line_gains[5].current, 0.0f);
    const float phase = chorus.lines[5].phase;
    const int pos = chorus.lines[5].line.write_pos;
    run (480, 0.5f, 0.5f);
    EXPECT_EQ (chorus.lines[5].phase, phase) << "a silent line stops running";
    EXPECT_EQ (chorus.lines[5].line.write_pos, pos);
}

TEST_F (ChorusFixture, ResetThenSilenceIsExactZero)
{
    chorus.feedback = 0.9f;
    chorus.thickness = 1.0f;
    chorus.set_sample_rate (sr);
    // Fills the lines with a loud signal at high feedback, so anything that reset left behind
    // would be heard in the silence that follows.
    run (4800, 0.7f, -0.3f);
    chorus.reset();
    run (4800);
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_EQ (l[i], 0.0f);
        ASSERT_EQ (r[i], 0.0f);
    }
}

TEST_F (ChorusFixture, ProcessingAllocatesNothing)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    chorus.thickness = 1.0f;
    chorus.set_sample_rate (sr);
    StereoBuffer io (32);
    test::AllocationCounter counter;
    // Thickness climbs from 0 to 0.95 in steps of 0.05, so lines that join in while the counter
    // runs must already have their memory.
    for (int k = 0; k < 20; ++k)
    {
        chorus.thickness = (float) k / 20.0f;
        chorus.process (io, io, 32);
    }
    EXPECT_EQ (counter.allocations(), 0);
}

} // namespace
} // namespace tlvn
