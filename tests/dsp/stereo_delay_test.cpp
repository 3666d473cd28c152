// The delay lines, their gliding taps and the two stereo delays built on them.

#include "dsp/stereo_delay.h"
#include "support/allocation_counter.h"
#include "support/processor_robustness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace tlvn
{
namespace stereo_delay_test
{

TEST (DelayLine, IsSizedToAPowerOfTwoAbovePlus32Samples)
{
    struct Case
    {
        double sr;
        float ms;
        int size;
    };
    // 44100 Hz for 1000 ms is 44100 samples; 32 more make 44132, and the next power of two is
    // 65536. At 0 ms the 32 is already a power of two and stays, and the 0.441 sample of 0.01 ms
    // does not push the size up to 64.
    for (const Case c : { Case { 44100.0, 1000.0f, 65536 }, Case { 44100.0, 5000.0f, 262144 }, Case { 48000.0, 5000.0f, 262144 },
                          Case { 96000.0, 5000.0f, 524288 }, Case { 44100.0, 0.0f, 32 }, Case { 44100.0, 0.01f, 32 } })
    {
        MonoDelayLine line;
        EXPECT_EQ (line.size, 4);
        line.prepare (c.sr, c.ms);
        EXPECT_EQ (line.size, c.size) << c.sr << " Hz, " << c.ms << " ms";
        // With a power-of-two size, a position can be wrapped by a bitwise and with size - 1, so
        // the two fields must change together.
        EXPECT_EQ (line.mask, c.size - 1);
        EXPECT_EQ (line.buffer.size(), c.size);
    }
}

TEST (DelayLine, ATapReadsWholePlusOneAndTwoBackInterpolated)
{
    MonoDelayLine line;
    line.prepare (1000.0, 100.0f);
    for (int i = 0; i < 10; ++i)
        line.push ((float) i); // 9 is 1 back, 8 is 2 back, ...
    DelayTap tap;
    // Whole 2 and fraction 0.25 read between the samples 3 back (7) and 4 back (6), giving 6.75. A
    // delay of 0 reads the newest sample, 1 back.
    tap.set_delay (2.25f);
    EXPECT_FLOAT_EQ (line.read (tap), 7.0f + (6.0f - 7.0f) * 0.25f);
    // A fresh tap is needed here: a second setting on the old one would glide away from 2.25
    // instead of jumping to 0.
    tap = {};
    tap.set_delay (0.0f);
    EXPECT_FLOAT_EQ (line.read (tap), 9.0f);
}

TEST (DelayTap, TheFirstSettingJumpsAndLaterOnesGlideAt03SamplesPerSample)
{
    DelayTap tap;
    tap.set_delay (4410.0f);
    EXPECT_EQ (tap.whole, 4410);
    EXPECT_EQ (tap.fraction, 0.0f);

    tap.set_delay (8820.0f);
    EXPECT_EQ (tap.whole, 4410) << "a later setting does not jump";
    int steps = 0;
    // The step limit ends the loop if the tap stops short of its target, so a failure shows up in
    // the checks below and does not hang the run.
    while (tap.current != tap.target && steps < 100000)
    {
        tap.advance();
        ++steps;
        ASSERT_LE (tap.current, 8820.0f) << "never past the target";
    }
    // 4410 samples at 0.3 per sample, within the rounding of the float sum (each step rounds
    // at the delay's magnitude, a few hundredths of a percent).
    EXPECT_NEAR (steps, 14700, 15);
    EXPECT_EQ (tap.whole, 8820);

    // The distance is 0.1 sample, less than the 0.3 allowed per step, so one advance arrives at
    // whole 8819 and fraction 0.9. Floats of this size lie about 0.001 apart, hence the loose
    // tolerance on the fraction.
    tap.set_delay (8819.9f);
    tap.advance();
    EXPECT_EQ (tap.current, 8819.9f) << "a step smaller than the limit lands on the target";
    EXPECT_NEAR (tap.fraction, 0.9f, 1e-3f);
}

// Keeps input and output in separate vectors and feeds the delay in pieces, so an echo has to
// survive from one `process` call to the next.
struct Delay2Fixture : ::testing::Test
{
    static constexpr double sr = 44100.0;
    StereoDelay2 delay;
    std::vector<float> in_l, in_r, out_l, out_r;

    void run (int n)
    {
        // Resizing keeps what the test has written and zero-fills only what is added, so the input
        // carries over to a second run. The outputs start from zero each time.
        in_l.resize ((size_t) n);
        in_r.resize ((size_t) n);
        out_l.assign ((size_t) n, 0.0f);
        out_r.assign ((size_t) n, 0.0f);
        StereoBuffer in (in_l.data(), in_r.data(), n);
        StereoBuffer out (out_l.data(), out_r.data(), n);
        for (int start = 0; start < n; start += 512)
        {
            // The last piece may be shorter: 9000 samples are 17 pieces of 512 and one of 296.
            const int len = std::min (512, n - start);
            StereoBuffer i (in_l.data() + start, in_r.data() + start, len);
            StereoBuffer o (out_l.data() + start, out_r.data() + start, len);
            delay.process (i, o, len);
        }
    }

    // Compares with exact zero, so it relies on the delay giving true zeros before the first echo.
    // Returns -1 if the whole signal is silent.
    static int first_nonzero (const std::vector<float>& x)
    {
        for (size_t i = 0; i < x.size(); ++i)
            if (x[i] != 0.0f)
                return (int) i;
        return -1;
    }

    /** The impulse response of a low-pass then high-pass pair with the delay's coefficients. */
    static std::vector<float> filtered (const std::vector<float>& x, Biquad lp, Biquad hp)
    {
        // The filters are passed by value: the copies bring the delay's coefficients, and clearing
        // them drops the state left by the run without touching the delay itself.
        lp.clear();
        hp.clear();
        std::vector<float> y (x.size());
        for (size_t i = 0; i < x.size(); ++i)
            y[i] = hp.process_flushed (lp.process_flushed (x[i]));
        return y;
    }
};

TEST_F (Delay2Fixture, TimesAreClampedTo1And5000Ms)
{
    delay.set_sample_rate (sr);
    for (const auto& [ms, used] : { std::pair { 0.0f, 1.0f }, std::pair { -20.0f, 1.0f }, std::pair { 9000.0f, 5000.0f } })
    {
        StereoDelay2 d;
        d.time_ms = ms;
        d.set_sample_rate (sr);
        float l = 0.0f, r = 0.0f;
        StereoBuffer io (&l, &r, 1);
        d.process (io, io, 1);
        // 9000 ms is held to 5000, a target of 220500 samples; -20 ms is held to 1, a target of
        // 44.1. The product is written in single precision because the comparison is exact.
        EXPECT_EQ (d.tap_l.target, (float) sr * 0.001f * used) << ms;
        EXPECT_EQ (d.tap_r.target, d.tap_l.target);
    }
}

TEST_F (Delay2Fixture, A100MsEchoArrives4411SamplesLaterOnBothChannels)
{
    delay.time_ms = 100.0f;
    delay.set_sample_rate (sr);
    in_l.assign (9000, 0.0f);
    in_r.assign (9000, 0.0f);
    in_l[0] = in_r[0] = 1.0f;
    run (9000);
    // 100 ms is 4410 samples, and a tap reads one sample further back than its delay. The echo at
    // 4411 therefore implies that the line is read before the new sample is pushed.
    EXPECT_EQ (first_nonzero (out_l), 4411);
    EXPECT_EQ (first_nonzero (out_r), 4411);
}

TEST_F (Delay2Fixture, PingPongSendsTheFirstEchoRightAndTheSecondLeftScaledByMinusG)
{
    delay.time_ms = 100.0f;
    delay.ping_pong = 1.0f;
    delay.feedback = 0.6f;
    delay.lowpass_hz = 8000.0f;
    delay.highpass_hz = 100.0f;
    delay.set_sample_rate (sr);
    const int d = 4411, n = 3 * d;
    in_l.assign ((size_t) n, 0.0f);
    in_r.assign ((size_t) n, 0.0f);
    in_l[0] = 1.0f;
    run (n);

    // The expected echoes are built by hand: the unit impulse enters the loop at 0.7 and is
    // filtered once for the first echo, then scaled by -0.6 and filtered by the right-hand pair
    // for the second.
    std::vector<float> impulse ((size_t) d, 0.0f);
    impulse[0] = 0.7f;
    const auto first = filtered (impulse, delay.lowpass_l, delay.highpass_l);
    std::vector<float> fed ((size_t) d);
    for (int i = 0; i < d; ++i)
        fed[(size_t) i] = -0.6f * first[(size_t) i];
    const auto second = filtered (fed, delay.lowpass_r, delay.highpass_r);

    // Three stretches of 4411 samples are compared in one loop: silence on both sides, the first
    // echo on the right with the left silent, then the second echo on the left.
    for (int i = 0; i < d; ++i)
    {
        ASSERT_EQ (out_l[(size_t) i], 0.0f);
        ASSERT_EQ (out_r[(size_t) i], 0.0f);
        ASSERT_NEAR (out_r[(size_t) (d + i)], first[(size_t) i], 1e-7f) << i;
        ASSERT_EQ (out_l[(size_t) (d + i)], 0.0f) << i;
        ASSERT_NEAR (out_l[(size_t) (2 * d + i)], second[(size_t) i], 1e-7f) << i;
    }
    // Makes sure the expected echo is not itself close to zero, which would let the comparisons
    // above pass without proving much.
    EXPECT_GT (std::abs (first[0]), 0.1f);
}

TEST_F (Delay2Fixture, SymmetricPingPongGivesPairsOfEqualLevel)
{
    delay.time_ms = 100.0f;
    delay.ping_pong = 1.0f;
    delay.symmetric = 1.0f;
    delay.feedback = 0.8f;
    delay.set_sample_rate (sr);
    in_l.assign (9000, 0.0f);
    in_r.assign (9000, 0.0f);
    in_l[0] = 1.0f;
    run (9000);
    const int d = 4411;
    // Right first, then the same (filtered again, with its sign turned) on the left.
    EXPECT_EQ (first_nonzero (out_r), d);
    EXPECT_EQ (first_nonzero (out_l), 2 * d);
    // If the filters turn a unit impulse's first sample into c, the right echo starts at 0.7c.
    // Filtered again with its sign turned it starts at -0.7c², which is -(0.7c)²/0.7. The feedback
    // of 0.8 does not appear, so the two differ in level only by the filtering.
    EXPECT_NEAR (out_l[2 * d], -out_r[d] * out_r[d] / 0.7f, 0.02f);
}

TEST_F (Delay2Fixture, TheLoopDecaysWithoutDenormalsAndResetGivesExactSilence)
{
    delay.feedback = 0.9f;
    delay.time_ms = 5.0f;
    delay.set_sample_rate (sr);
    in_l.assign (44100, 0.0f);
    in_r.assign (44100, 0.0f);
    in_l[0] = 1.0f;
    in_r[3] = -1.0f;
    run (44100);
    // The impulses must be taken out, as the input vectors are used again. A 5 ms loop goes round
    // about 200 times in the first second, and 0.9 to the power 200 is below 1e-9, so the second
    // run shows what the loop leaves behind.
    in_l[0] = in_r[3] = 0.0f;
    run (44100);
    // The 10 Hz high-pass leaves a float rounding cycle near -110 dB, never a denormal.
    for (size_t i = 0; i < out_l.size(); ++i)
    {
        ASSERT_LT (std::abs (out_l[i]), 1e-5f) << i;
        ASSERT_LT (std::abs (out_r[i]), 1e-5f) << i;
        // min() is the smallest normal float, so a nonzero value below it would be a denormal.
        ASSERT_TRUE (out_l[i] == 0.0f || std::abs (out_l[i]) >= std::numeric_limits<float>::min());
    }
    delay.reset();
    run (44100);
    EXPECT_EQ (*std::max_element (out_l.begin(), out_l.end()), 0.0f);
    EXPECT_EQ (*std::min_element (out_r.begin(), out_r.end()), 0.0f);
}

TEST (StereoDelay, CrossCouplingSwapsTheLinesOutputs)
{
    StereoDelay d;
    d.cross = 1.0f;
    d.mix = 1.0f;
    d.set_sample_rate (48000.0);
    d.out_tap_l.set_delay (10.0f);
    d.out_tap_r.set_delay (20.0f);
    // Feedback taps at 100 lie beyond the 64 samples processed, so no repeat can mix with the two
    // echoes checked.
    d.fb_tap_l.set_delay (100.0f);
    d.fb_tap_r.set_delay (100.0f);
    std::vector<float> l (64, 0.0f), r (64, 0.0f);
    l[0] = 1.0f;
    r[1] = 0.5f;
    StereoBuffer io (l.data(), r.data(), 64);
    d.process (io, io, 64);
    for (int i = 0; i < 64; ++i)
    {
        // The left line is read at 10 and heard on the right, so l[0] lands at r[10]. The right
        // line is read at 20 and heard on the left, so r[1] lands at l[21].
        EXPECT_EQ (r[(size_t) i], i == 10 ? 1.0f : 0.0f) << i;
        EXPECT_EQ (l[(size_t) i], i == 21 ? 0.5f : 0.0f) << i;
    }
}

TEST (StereoDelay, FeedbackIsSubtractedAndCloseAOneSampleLongerLoop)
{
    StereoDelay d;
    d.mix = 1.0f;
    d.feedback_l = 0.5f;
    d.set_sample_rate (48000.0);
    for (auto* tap : { &d.out_tap_l, &d.out_tap_r })
        tap->set_delay (0.0f);
    // The fed-back sample joins the line one sample after it is read, so a tap at 9 closes a loop
    // of 10. Each pass multiplies by -0.5: 1 at 0, -0.5 at 10, 0.25 at 20.
    for (auto* tap : { &d.fb_tap_l, &d.fb_tap_r })
        tap->set_delay (9.0f);
    std::vector<float> l (32, 0.0f), r (32, 0.0f);
    l[0] = 1.0f;
    StereoBuffer io (l.data(), r.data(), 32);
    d.process (io, io, 32);
    EXPECT_EQ (l[0], 1.0f);
    EXPECT_EQ (l[10], -0.5f);
    EXPECT_EQ (l[20], 0.25f);
    EXPECT_EQ (l[5], 0.0f);
}

TEST (StereoDelay, InPlaceSoundsExactlyLikeSeparateBuffers)
{
    auto make = [] {
        auto d = std::make_unique<StereoDelay>();
        d->cross = 0.7f;
        d->mix = 0.6f;
        d->feedback_l = 0.5f;
        d->feedback_r = -0.4f;
        d->set_sample_rate (44100.0);
        d->out_tap_l.set_delay (123.4f);
        d->out_tap_r.set_delay (77.7f);
        d->fb_tap_l.set_delay (301.2f);
        d->fb_tap_r.set_delay (250.9f);
        return d;
    };
    auto a = make(), b = make();
    juce::Random random (5);
    const int n = 4096;
    std::vector<float> l (n), r (n);
    for (int i = 0; i < n; ++i)
    {
        l[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
        r[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
    }
    // `il` and `ir` start as copies of the input and serve as both input and output. Writing one
    // channel before both inputs are read would show up here, since cross-coupling and mix are
    // both partly on.
    std::vector<float> ol (n), orr (n), il = l, ir = r;
    StereoBuffer in (l.data(), r.data(), n), out (ol.data(), orr.data(), n), io (il.data(), ir.data(), n);
    a->process (in, out, n);
    b->process (io, io, n);
    EXPECT_EQ (ol, il);
    EXPECT_EQ (orr, ir);
}

TEST (StereoDelay, ProcessingAllocatesNothing)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    StereoDelay a;
    StereoDelay2 b;
    a.set_sample_rate (48000.0);
    b.set_sample_rate (48000.0);
    for (auto* tap : { &a.out_tap_l, &a.out_tap_r, &a.fb_tap_l, &a.fb_tap_r })
        tap->set_delay (100.0f);
    b.ping_pong = 1.0f;
    StereoBuffer io (32);
    // Starts counting after the lines and the buffer have been set up, so only the loop below is
    // measured.
    test::AllocationCounter counter;
    for (int k = 0; k < 10; ++k)
    {
        // Time and cutoff change on each pass, so that following new settings falls under the
        // count as well.
        b.time_ms = 100.0f + (float) k;
        b.lowpass_hz = 5000.0f + (float) k;
        a.process (io, io, 32);
        b.process (io, io, 32);
    }
    EXPECT_EQ (counter.allocations(), 0);
}

} // namespace
} // namespace tlvn
