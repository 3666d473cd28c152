/*
 * Tests a phase-based effect: each sample becomes a pair from QuadratureNetwork, whose angle is
 * offset, warped and added to a running carrier, and whose magnitude scales the cosine of the
 * result. One test rebuilds this path by hand and demands exactly equal floats; others measure the
 * arc tangent and the network separately. Settings go straight into the fields before the first
 * sample.
 */
#include "dsp/syntify3.h"

#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace tlvn
{
namespace syntify3_test
{

constexpr double rate = 48000.0;

TEST (Syntify3, SilenceInGivesSilenceOutWhateverThePhases)
{
    Syntify3 s;
    // Nonzero steps, offset and drive make sure the silence comes from the input's zero magnitude
    // and not from idle settings.
    s._phase_step = 0.3f;
    s._carrier_step = 1.1f;
    s._phase_offset.set_value (2.0f);
    s._drive.set_value (0.7f);
    s._drive_gain.set_value (1.0f);
    for (int i = 0; i < 5000; ++i)
        ASSERT_EQ (s.process_sample (0.0f), 0.0f) << i;
}

TEST (Syntify3, WithoutDriveTheOutputIsTheAmplitudeTimesTheCosineOfTheWarpedPhase)
{
    Syntify3 s;
    s._phase_step = 0.01f;
    s._carrier_step = 0.02f;
    s._phase_offset.set_value (0.4f);
    s._warp_centre.set_value (0.2f);
    s._warp_slope_low.set_value (0.5f);
    s._warp_slope_high.set_value (1.5f);

    // A reference built from the same pair, phases and warp, in the same arithmetic.
    QuadratureNetwork reference;
    float phase = 0.0f, carrier = 0.0f;
    const float two_pi = 6.2831855f, pi = 3.1415927f;
    for (int i = 0; i < 4000; ++i)
    {
        const float x = 0.5f * std::sin (0.05f * (float) i) + 0.2f * std::sin (0.31f * (float) i);
        float re = 0.0f, im = 0.0f;
        reference.process (x, re, im);
        phase += 0.01f;
        // The phase wraps by a floor and the carrier by one subtraction, with different
        // comparisons. Both advance before they are used. The exact match below depends on keeping
        // these details.
        if (phase > 6.28318530718f)
            phase -= two_pi * std::floor (phase / two_pi);
        carrier += 0.02f;
        if (carrier >= two_pi)
            carrier -= two_pi;
        float theta = 0.4f + Syntify3::fast_atan2 (im, re) + phase;
        theta -= two_pi * std::floor (theta / two_pi);
        theta -= pi;
        // By now theta lies around zero, within about ±π. The warp measures from the centre 0.2:
        // 1.2 becomes 1.0 × 1.5 = 1.5, and -0.8 becomes -1.0 × 0.5 = -0.5.
        theta = (theta - 0.2f) * (theta < 0.2f ? 0.5f : 1.5f);
        const float expected = std::hypot (re, im) * std::cos (carrier + theta);

        ASSERT_EQ (s.process_sample (x), expected) << i;
    }
}

TEST (Syntify3, ThePolynomialArcTangentStaysWithinItsBound)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> d (-10.0f, 10.0f);
    double worst = 0.0;
    for (int i = 0; i < 200000; ++i)
    {
        const float re = d (rng), im = d (rng);
        worst = std::max (worst, std::abs ((double) Syntify3::fast_atan2 (im, re) - std::atan2 ((double) im, (double) re)));
    }
    EXPECT_LT (worst, 2.5e-4); // the polynomial's own bound: about 0.012 degrees
    // The origin has no angle and is defined as 0; the other two points lie on the axes, where one
    // part is zero.
    EXPECT_EQ (Syntify3::fast_atan2 (0.0f, 0.0f), 0.0f);
    EXPECT_NEAR (Syntify3::fast_atan2 (0.0f, -1.0f), 3.1415927f, 1e-6f);
    EXPECT_NEAR (Syntify3::fast_atan2 (-1.0f, 0.0f), -1.5707964f, 1e-6f);
}

TEST (Syntify3, ThePairStaysNearNinetyDegreesApartOverTheAudioBand)
{
    for (const double hz : { 40.0, 100.0, 440.0, 1000.0, 5000.0, 10000.0, 15000.0 })
    {
        QuadratureNetwork pair;
        const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
        double tt = 0.0, ww = 0.0, tw = 0.0;
        for (int i = 0; i < 96000; ++i)
        {
            float t = 0.0f, u = 0.0f;
            pair.process ((float) std::sin (w * i), t, u);
            if (i < 48000) // settled first
                continue;
            tt += (double) t * t;
            ww += (double) u * u;
            tw += (double) t * u;
        }
        // The sums give the cosine of the angle between the outputs, independent of their levels;
        // a sum of products near 0 means 90 degrees. The result does not tell which output leads.
        const double degrees = std::acos (tw / std::sqrt (tt * ww)) * 180.0 / juce::MathConstants<double>::pi;
        EXPECT_NEAR (degrees, 90.0, hz < 50.0 ? 3.0 : 1.0) << hz << " Hz";
    }
}

TEST (Syntify3, ProcessingAllocatesNothing)
{
    Syntify3 s;
    s._drive.set_value (0.5f);
    s._drive_gain.set_value (0.8f);
    s._phase_free = 0.0f;
    s._carrier_free = 0.0f;
    s._reset_length = 3.0f;
    s._phase_step = 0.2f;
    float sum = 0.0f;
    test::AllocationCounter counter;
    for (int i = 0; i < 10000; ++i)
        sum += s.process_sample (std::sin (0.01f * (float) i));
    EXPECT_EQ (counter.allocations(), 0);
    // One NaN or infinity would stay in the sum, so this single check covers the whole loop.
    EXPECT_TRUE (std::isfinite (sum));
}

} // namespace
} // namespace tlvn
