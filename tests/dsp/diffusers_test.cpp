#include "dsp/diffusers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tlvn
{
namespace diffusers_test
{

void prepare (AllpassDiffuser& d, double sr)
{
    for (auto& stage : d.stages)
        stage->set_sample_rate (sr);
}

TEST (AllpassDiffuser, SeedsGiveRepeatableFactorsInRangeAndDifferentSeedsDiffer)
{
    const AllpassDiffuser left (27893172, 50.0f);
    const AllpassDiffuser left_again (27893172, 50.0f);
    const AllpassDiffuser right (28140298, 50.0f);

    for (const auto* d : { &left, &right })
    {
        ASSERT_EQ (d->stages.size(), 2);
        for (int i = 0; i < 2; ++i)
        {
            EXPECT_GE (d->depth_factors[i], 0.7f);
            EXPECT_LE (d->depth_factors[i], 1.0f);
            EXPECT_GE (d->rate_factors[i], 0.7f);
            EXPECT_LE (d->rate_factors[i], 1.0f);
            EXPECT_GE (d->spare_factors[i], 0.01f);
            EXPECT_LE (d->spare_factors[i], 1.0f);
        }
    }

    EXPECT_EQ (left.depth_factors, left_again.depth_factors);
    EXPECT_EQ (left.rate_factors, left_again.rate_factors);
    EXPECT_NE (left.depth_factors, right.depth_factors);
    EXPECT_NE (left.rate_factors, right.rate_factors);

    // Three draws per stage, in the order depth, rate, spare.
    juce::Random r (27893172);
    EXPECT_EQ (left.depth_factors[0], 0.7f + 0.3f * r.nextFloat());
    EXPECT_EQ (left.rate_factors[0], 0.7f + 0.3f * r.nextFloat());
    r.nextFloat();
    EXPECT_EQ (left.depth_factors[1], 0.7f + 0.3f * r.nextFloat());
}

TEST (ModulatedAllpass, LineSizesFollowRateAndMaximumDelay)
{
    struct Case
    {
        double sr;
        float ms;
        int size;
    };
    for (const auto c : { Case { 48000.0, 50.0f, 4096 }, Case { 44100.0, 65.0f, 4096 }, Case { 96000.0, 50.0f, 8192 },
                          Case { 8000.0, 1.0f, 64 }, Case { 44100.0, 0.0f, 32 } })
    {
        ModulatedAllpass stage (c.ms);
        stage.set_sample_rate (c.sr);
        EXPECT_EQ (stage.line.size, c.size) << c.sr << " Hz, " << c.ms << " ms";
        EXPECT_EQ (stage.line.mask, c.size - 1);
        EXPECT_EQ (stage.line.buffer.size(), c.size);
    }
}

TEST (ModulatedAllpass, WithoutDepthItIsAPlainAllpassAtHalfTheLinePlusOne)
{
    for (const float g : { 0.0f, 0.5f, -0.25f })
    {
        ModulatedAllpass stage (50.0f);
        stage.set_sample_rate (48000.0);
        stage.g = g;
        stage.rate_target = 3.0f; // a rate without depth moves nothing

        std::vector<float> x (8192, 0.0f);
        x[0] = 1.0f;
        for (size_t i = 0; i < x.size(); i += 32)
            stage.process (x.data() + i, 32);

        // -g at once, then (1 - g²) g^(k-1) at every k-th pass round the loop.
        const size_t d = 4096 / 2 + 1;
        EXPECT_FLOAT_EQ (x[0], -g);
        for (size_t i = 1; i < x.size(); ++i)
        {
            const float expected = i % d == 0 ? (1.0f - g * g) * std::pow (g, (float) (i / d - 1)) : 0.0f;
            ASSERT_NEAR (x[i], expected, 1e-7) << i;
        }
    }
}

TEST (ModulatedAllpass, TheLfoSwingsTheDelayAroundHalfTheLineOncePerCall)
{
    ModulatedAllpass stage (50.0f);
    stage.set_sample_rate (48000.0);
    stage.rate_target = 2.0f;
    stage.depth_target = 1.0f;

    float low = 1e9f;
    float high = 0.0f;
    float buf[32] {};
    for (int call = 0; call < 1500; ++call) // one second: two LFO cycles
    {
        const double phase_before = stage.lfo_phase;
        stage.process (buf, 32);
        double advanced = stage.lfo_phase - phase_before;
        if (advanced < 0.0)
            advanced += 1.0;
        ASSERT_NEAR (advanced, 32.0 * 2.0 / 48000.0, 1e-12) << call; // the rate jumps to its first target
        low = std::min (low, stage.delay_ramp.target);
        high = std::max (high, stage.delay_ramp.target);
    }
    const float mid = 4096.0f * 0.5f;
    const float swing = 4096.0f * 0.45f * 0.9975f;
    EXPECT_NEAR (high, mid + swing, 10.0f);
    EXPECT_NEAR (low, mid - swing, 10.0f);
}

TEST (ModulatedAllpass, TheLfoPhaseStaysWithinOneTurn)
{
    // A phase that grew without bound would lose its fraction in single precision.
    ModulatedAllpass stage (50.0f);
    stage.set_sample_rate (48000.0);
    stage.rate_target = 3.0f;
    stage.lfo_phase = 0.99;
    float buf[32] {};
    for (int call = 0; call < 5000; ++call)
    {
        stage.process (buf, 32);
        ASSERT_GE (stage.lfo_phase, 0.0);
        ASSERT_LT (stage.lfo_phase, 1.0);
    }
}

TEST (StereoDiffuser, SetModAppliesFactorsToBothSidesAndOnlyWhenSomethingChanged)
{
    StereoDiffuser diffuser (27893172, 28140298, 50.0f);
    diffuser.set_mod (0.25f, 0.6f, -0.25f);

    for (auto* side : { &diffuser.left, &diffuser.right })
        for (int i = 0; i < 2; ++i)
        {
            const auto& stage = *side->stages[i];
            EXPECT_EQ (stage.g, -0.25f);
            EXPECT_EQ (stage.rate_target, 0.25f * side->rate_factors[i]);
            EXPECT_EQ (stage.depth_target, 0.6f * side->depth_factors[i]);
        }

    // The same three values again change nothing (a stage edited in between keeps its edit)...
    diffuser.left.stages[0]->g = 0.9f;
    diffuser.set_mod (0.25f, 0.6f, -0.25f);
    EXPECT_EQ (diffuser.left.stages[0]->g, 0.9f);

    // ...while any one of them differing applies all three.
    diffuser.set_mod (0.25f, 0.6f, -0.5f);
    EXPECT_EQ (diffuser.left.stages[0]->g, -0.5f);
    EXPECT_EQ (diffuser.right.stages[1]->g, -0.5f);
}

TEST (AllpassDiffuser, ModulatedDiffusionPassesALowToneAtItsLevel)
{
    // Allpass stages change phase, not level; the slow sweep and the interpolated reads leave a
    // low tone's level where it was.
    AllpassDiffuser d (2763812, 50.0f);
    prepare (d, 48000.0);
    d.set_mod (0.25f, 0.5f, 0.6f);

    double in_energy = 0.0;
    double out_energy = 0.0;
    std::vector<float> buf (32);
    for (int call = 0; call < 48000 / 32 * 4; ++call)
    {
        for (int i = 0; i < 32; ++i)
        {
            buf[(size_t) i] = (float) std::sin (6.283185307 * 110.0 * (call * 32 + i) / 48000.0);
            if (call >= 1500)
                in_energy += (double) buf[(size_t) i] * buf[(size_t) i];
        }
        d.process (buf.data(), 32);
        for (auto s : buf)
        {
            ASSERT_TRUE (std::isfinite (s));
            if (call >= 1500)
                out_energy += (double) s * s;
        }
    }
    EXPECT_NEAR (out_energy / in_energy, 1.0, 0.05);
}

} // namespace
} // namespace tlvn
