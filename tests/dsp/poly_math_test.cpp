/*
 * Checks the polynomial sine, cosine and angle functions, which measure phase in turns, against
 * the standard library, and a network that splits a signal into two outputs a quarter turn apart.
 * The tolerances are part of what is tested: they pin down how far the approximations may stray.
 */
#include "dsp/poly_math.h"
#include "dsp/quadrature_network.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tlvn
{
namespace poly_math_test
{

constexpr double two_pi = 6.283185307179586;

TEST (PolyMath, SineAndCosineFollowTheCircleWithinTheirPolynomialError)
{
    // The peak is 0.9975, not 1: the polynomial falls short there by 0.0025, and code that relies
    // on the level has to allow for it.
    EXPECT_NEAR (PolyMath::sin_turns (0.25f), 0.9975f, 1e-6);
    EXPECT_NEAR (PolyMath::sin_turns (0.75f), -0.9975f, 1e-6);
    EXPECT_NEAR (PolyMath::sin_turns (0.0f), 0.0f, 2e-3);
    EXPECT_NEAR (PolyMath::cos_turns (0.5f), -0.9975f, 1e-6);

    // Covers about two turns either side of zero, so wrapping of negative phases and of phases
    // above 1 is tested too.
    for (int i = -2000; i <= 2000; ++i)
    {
        const float p = (float) i / 997.0f;
        ASSERT_NEAR (PolyMath::sin_turns (p), std::sin (two_pi * p), 3e-3) << p;
        ASSERT_NEAR (PolyMath::cos_turns (p), std::cos (two_pi * p), 3e-3) << p;
    }
}

TEST (PolyMath, AngleIsTheFullCircleInTurns)
{
    EXPECT_EQ (PolyMath::angle_turns (0.0f, 0.0f), 0.0f);
    struct Case
    {
        float t, w, turns;
    };
    for (const auto c : { Case { 1.0f, 0.0f, 0.0f }, Case { 0.0f, 2.0f, 0.25f }, Case { -3.0f, 0.0f, 0.5f },
                          Case { 0.0f, -1.0f, 0.75f }, Case { 1.0f, 1.0f, 0.125f }, Case { -1.0f, -1.0f, 0.625f } })
        EXPECT_NEAR (PolyMath::angle_turns (c.t, c.w), c.turns, 4e-5) << c.t << ", " << c.w;

    for (int i = 0; i < 3600; ++i)
    {
        // The offset of 0.37 keeps the points off the axes, which the table above covers; the
        // first lies at 0.37 / 3600 turns.
        const double a = two_pi * (i + 0.37) / 3600.0;
        const float t = (float) (0.3 * std::cos (a));
        const float w = (float) (0.3 * std::sin (a));
        const float turns = PolyMath::angle_turns (t, w);
        ASSERT_GE (turns, 0.0f);
        ASSERT_LE (turns, 1.0f);
        ASSERT_NEAR (turns, (i + 0.37) / 3600.0, 4e-5) << i; // the polynomial's own error
    }
}

TEST (QuadratureNetwork, GivesTheEnvelopeAndPhaseOfASineAcrossTheBand)
{
    const double sr = 44100.0;
    for (const double f : { 50.0, 440.0, 3000.0, 15000.0 })
    {
        QuadratureNetwork network;
        double worst = 0.0;
        for (int i = 0; i < 44100; ++i)
        {
            float t = 0.0f;
            float w = 0.0f;
            network.process ((float) (0.5 * std::sin (two_pi * f * i / sr)), t, w);
            // Skips roughly the first 90 ms, while the network's filters are still settling.
            if (i > 4000)
                worst = std::max (worst, std::abs (std::hypot ((double) t, (double) w) - 0.5));
        }
        EXPECT_LT (worst, 0.01) << f << " Hz"; // 90 degrees apart: a steady envelope
    }
}

} // namespace
} // namespace tlvn
