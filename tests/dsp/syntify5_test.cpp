/*
 * Tests a converter from samples to phase, counted in cycles, and amplitude, and also a
 * tanh-shaped saturator. The converter is given its sample rate first and then its saw amount,
 * whose first value jumps while later ones glide. Several tests run two converters on the same
 * input, so that a difference can come only from the setting changed on one of them.
 */
#include "dsp/saturation.h"
#include "dsp/syntify5.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tlvn
{
namespace syntify5_test
{

constexpr double sr = 48000.0;
constexpr double two_pi = 6.283185307179586;

TEST (Syntify5, ASineGivesItsAmplitudeAndALinearlyMovingPhase)
{
    for (const double f : { 220.0, 1000.0, 5000.0 })
    {
        Syntify5 polar;
        polar.set_sample_rate (sr);
        polar.set_saw_01 (0.0f);
        const double period = sr / f;
        float last = 0.0f;
        double worst_amp = 0.0, worst_step = 0.0;
        for (int i = 0; i < 24000; ++i)
        {
            const auto [phase, amp] = polar.get_polar_from_sample ((float) (0.5 * std::sin (two_pi * f * i / sr)), 0.0f);
            // Leaves the network 4000 samples to settle before anything is measured.
            if (i > 4000)
            {
                worst_amp = std::max (worst_amp, std::abs (amp - 0.5));
                double step = phase - last;
                // Takes the step to the nearest whole cycle: from 0.01 to 0.98 the raw step is
                // 0.97, and subtracting floor (1.47) = 1 leaves -0.03. At 1000 Hz the expected
                // size is 1/48, about 0.021.
                step -= std::floor (step + 0.5); // unwrap
                // The network's pair turns clockwise: the phase moves by one cycle per period,
                // downwards.
                worst_step = std::max (worst_step, std::abs (std::abs (step) - 1.0 / period));
            }
            last = phase;
        }
        EXPECT_LT (worst_amp, 0.5 * 0.01) << f; // the network's ripple
        EXPECT_LT (worst_step, 0.02 / period + 1e-4) << f;
    }
}

TEST (Syntify5, SilenceGivesPhaseAndAmplitudeZero)
{
    Syntify5 polar;
    polar.set_sample_rate (sr);
    polar.set_saw_01 (0.3f);
    for (int i = 0; i < 100; ++i)
    {
        const auto [phase, amp] = polar.get_polar_from_sample (0.0f, 0.0f);
        // Silence has no angle of its own, so it is expected to give exactly 0, and the saw
        // shaping must leave that 0 in place.
        ASSERT_EQ (phase, 0.0f);
        ASSERT_EQ (amp, 0.0f);
    }
}

/** Drives two converters with the same input; returns the largest phase difference. */
template <typename Setup>
float phase_difference (Setup setup_b)
{
    Syntify5 a, b;
    for (auto* p : { &a, &b })
    {
        p->set_sample_rate (sr);
        p->set_saw_01 (0.4f);
    }
    // Runs after both converters have had the same preparation, so `setup_b` sees a saw amount
    // already set to 0.4 and any new value counts as a later one.
    setup_b (b);
    float worst = 0.0f;
    for (int i = 0; i < 5000; ++i)
    {
        const float x = (float) std::sin (two_pi * 330.0 * i / sr);
        // The difference is not unwrapped: if only one converter has wrapped, it comes out near 1.
        // A result of 0 means identical phases throughout.
        worst = std::max (worst, std::abs (a.get_polar_from_sample (x, 0.1f).first - b.get_polar_from_sample (x, 0.1f).first));
    }
    return worst;
}

TEST (Syntify5, NeutralSettingsLeaveThePhaseExactlyAlone)
{
    // Sync 0 skips the warp; a repeated saw value does not restart the slopes.
    EXPECT_EQ (phase_difference ([] (Syntify5& s) { s.sync_amount.set_target (0.0f); }), 0.0f);
    EXPECT_EQ (phase_difference ([] (Syntify5& s) { s.set_saw_01 (0.4f); }), 0.0f);
    // ... while a real sync or a new saw value does change it.
    EXPECT_GT (phase_difference ([] (Syntify5& s) { s.sync_amount.set_target (3.0f); }), 0.05f);
    EXPECT_GT (phase_difference ([] (Syntify5& s) { s.set_saw_01 (0.9f); }), 0.05f);
}

TEST (Syntify5, SawAmountShapesTheRampAndIsTakenOnce)
{
    Syntify5 polar;
    polar.set_sample_rate (sr);
    polar.set_saw_01 (0.7f);
    const float rise = polar.rise_slope.target, fall = polar.fall_slope.target;
    // For 0.7 the knee is 0.5 - 0.343 = 0.157. The rise of about 3.18 covers the first half of the
    // output by the knee, and the fall of about 0.593 covers the other half over the remaining
    // 0.843, so the ramp still ends at 1.
    EXPECT_FLOAT_EQ (polar.knee, 0.5f - 0.49f * 0.7f);
    EXPECT_FLOAT_EQ (rise, 0.5f / polar.knee);
    EXPECT_FLOAT_EQ (fall, 0.5f / (0.49f * 0.7f + 0.5f));
    EXPECT_FALSE (polar.rise_slope.is_ramping()); // the first value jumps

    polar.set_saw_01 (0.7f);
    EXPECT_FALSE (polar.rise_slope.is_ramping());
    polar.set_saw_01 (2.0f); // clamped to 1, glides over 20 ms
    EXPECT_EQ (polar.saw_amount, 1.0f);
    EXPECT_EQ (polar.rise_slope.countdown, LinearRamp::length_for (0.02f, sr));
}

TEST (Syntify5, DispersionActsOnlyWhileEnabledAndStaysFinite)
{
    Syntify5 plain, dispersed;
    for (auto* p : { &plain, &dispersed })
    {
        p->set_sample_rate (sr);
        p->set_saw_01 (0.0f);
    }
    // The stages, scale, amount and mix are set on one converter only; the other keeps its
    // defaults as the reference.
    for (auto& s : dispersed.dispersion)
        s.set_allpass (400.0f, 5.0f, sr);
    dispersed.dispersion_scale = 1.0f;
    dispersed.dispersion_amount.set_target (1.0f);
    dispersed.dispersion_mix.set_target (1.0f);
    float worst = 0.0f;
    for (int i = 0; i < 10000; ++i)
    {
        const float x = (float) std::sin (two_pi * 200.0 * i / sr);
        const float a = plain.get_polar_from_sample (x, 0.0f).first;
        const float b = dispersed.get_polar_from_sample (x, 0.0f).first;
        // Checked at each sample because the running maximum could pass over a NaN: comparisons
        // with NaN are false.
        ASSERT_TRUE (std::isfinite (b));
        worst = std::max (worst, std::abs (a - b));
    }
    EXPECT_GT (worst, 0.01f);
    EXPECT_TRUE (dispersed.is_sane());
}

TEST (Saturation, FollowsTanhAndClipsBeyondItsRange)
{
    // Covers -5 to 5 in steps of 0.001, so it reaches past the point where the curve clips.
    for (int i = -5000; i <= 5000; ++i)
    {
        const float x = (float) i / 1000.0f;
        ASSERT_NEAR (saturate_tanh (x), std::tanh (x), 2.5e-3) << x;
        ASSERT_LE (std::abs (saturate_tanh (x)), 1.0f) << x;
    }
    EXPECT_EQ (saturate_tanh (100.0f), 1.0f);
    // tanh (-3.7) is about -0.9988, while the saturator already gives exactly -1. That gap of
    // about 0.0012 fits within the tolerance of 2.5e-3 used above.
    EXPECT_EQ (saturate_tanh (-3.7f), -1.0f);
    EXPECT_EQ (saturate_tanh (0.0f), 0.0f);
}

} // namespace
} // namespace tlvn
