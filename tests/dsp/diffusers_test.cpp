/*
 * Tests a modulated all-pass stage, a diffuser holding two such stages, and a stereo pair of
 * diffusers. Each diffuser's seed fixes random factors when it is built; set_mod multiplies the
 * requested rate and depth by them and stores the results as the stages' targets, from which
 * process moves an LFO that sweeps the delay. The sample rate and the maximum delay decide the
 * length of a stage's line, so the tests set a rate before processing. The last two tests cover
 * the line storage itself: exchanging it for larger spares without touching the heap, and
 * shrinking it again.
 */
#include "dsp/diffusers.h"

#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tlvn
{
namespace diffusers_test
{

// Sets the rate stage by stage. Tests that change only the mod values or look only at the seeded
// factors skip it.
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

    // Equal seeds must match exactly, not nearly, because the factors come from the same draws
    // through the same arithmetic.
    EXPECT_EQ (left.depth_factors, left_again.depth_factors);
    EXPECT_EQ (left.rate_factors, left_again.rate_factors);
    EXPECT_NE (left.depth_factors, right.depth_factors);
    EXPECT_NE (left.rate_factors, right.rate_factors);

    // Three draws per stage, in the order depth, rate, spare.
    juce::Random r (27893172);
    EXPECT_EQ (left.depth_factors[0], 0.7f + 0.3f * r.nextFloat());
    EXPECT_EQ (left.rate_factors[0], 0.7f + 0.3f * r.nextFloat());
    // Discards stage 0's spare draw. Without this the next draw would be compared with the wrong
    // factor, since the generator is one sequence shared by both stages.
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
    // Sizes are powers of two with some room above the delay: 48000 Hz × 50 ms is 2400 samples and
    // gives 4096, but 8 samples give 64 rather than 8, and a delay of zero still gets 32.
    for (const auto c : { Case { 48000.0, 50.0f, 4096 }, Case { 44100.0, 65.0f, 4096 }, Case { 96000.0, 50.0f, 8192 },
                          Case { 8000.0, 1.0f, 64 }, Case { 44100.0, 0.0f, 32 } })
    {
        ModulatedAllpass stage (c.ms);
        stage.set_sample_rate (c.sr);
        EXPECT_EQ (stage.line.size, c.size) << c.sr << " Hz, " << c.ms << " ms";
        // With a power-of-two size, size - 1 has all its low bits set, so a single AND wraps an
        // index into the buffer.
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

        // 8192 samples hold three trips round a loop of 2049 (at 2049, 4098 and 6147), enough to
        // show the decay from one pass to the next.
        std::vector<float> x (8192, 0.0f);
        x[0] = 1.0f;
        for (size_t i = 0; i < x.size(); i += 32)
            stage.process (x.data() + i, 32);

        // -g at once, then (1 - g²) g^(k-1) at every k-th pass round the loop.
        const size_t d = 4096 / 2 + 1;
        EXPECT_FLOAT_EQ (x[0], -g);
        for (size_t i = 1; i < x.size(); ++i)
        {
            // For g = 0.5 the impulse gives -0.5, then 0.75, 0.375 and 0.1875. For g = 0 the first
            // pass is pow (0, 0) = 1 and the later ones are 0, a pure delay. Starting at i = 1
            // keeps i / d - 1 from wrapping below zero, as the power is taken only at multiples of
            // d.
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
        // The phase wraps at one turn, so a call that crosses the wrap shows a negative
        // difference; adding the turn back restores the true step of 64 / 48000.
        if (advanced < 0.0)
            advanced += 1.0;
        ASSERT_NEAR (advanced, 32.0 * 2.0 / 48000.0, 1e-12) << call; // the rate jumps to its first target
        low = std::min (low, stage.delay_ramp.target);
        high = std::max (high, stage.delay_ramp.target);
    }
    // At full depth the target runs from about 2048 - 1839 = 209 to 2048 + 1839 = 3887, so the
    // sweep stays inside the 4096-sample line at both ends.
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
    // Each call advances the phase by 32 × 3 / 48000 = 0.002 turns, so starting here brings the
    // first wrap after about five calls; 5000 calls make ten turns.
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
            // Only rate and depth are scaled by the seeded factors; g reaches each stage
            // unchanged.
            EXPECT_EQ (stage.rate_target, 0.25f * side->rate_factors[i]);
            EXPECT_EQ (stage.depth_target, 0.6f * side->depth_factors[i]);
        }

    // The same three values again change nothing (a stage edited in between keeps its edit)...
    diffuser.left.stages[0]->g = 0.9f;
    diffuser.set_mod (0.25f, 0.6f, -0.25f);
    EXPECT_EQ (diffuser.left.stages[0]->g, 0.9f);

    // ...while any one of them differing applies all three.
    diffuser.set_mod (0.25f, 0.6f, -0.5f);
    // The hand-edited 0.9 is overwritten although only the third value differs from the previous
    // call.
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
    // Four seconds of tone. Both energies skip the first 1500 calls, one second, because the lines
    // start out silent and the output would lack energy until they fill. Comparing sums rather
    // than samples ignores the phase shift that the stages add.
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

TEST (AllpassDiffuser, SpareLinesAreTakenOnlyWhenTheyFitAndTakingThemAllocatesNothing)
{
    struct Row
    {
        double spare_rate;
        double wanted_rate;
        bool taken;
    };
    // At 48 kHz the lines hold 4096 samples, while 192 kHz needs 16384 (9600 samples of delay). A
    // 96 kHz spare has only 8192 and is refused; one made for 768 kHz has 65536 and is taken
    // although it is larger than needed.
    for (const auto& row : { Row { 96000.0, 192000.0, false }, Row { 192000.0, 192000.0, true },
                             Row { 768000.0, 192000.0, true } })
    {
        AllpassDiffuser d (2763812, 50.0f);
        prepare (d, 48000.0);
        ASSERT_FALSE (d.fits (row.wanted_rate));
        const auto spare = d.make_lines (row.spare_rate);
        // Stage 0 can speak for both stages because they share the same maximum delay.
        const int spare_size = d.stages[0]->line_size_for (row.spare_rate);
        for (const auto& line : spare->lines)
        {
            ASSERT_EQ (line.size(), spare_size);
            EXPECT_TRUE (std::all_of (line.begin(), line.end(), [] (float x) { return x == 0.0f; }));
        }

        bool taken = false;
        {
            // The counter lives in its own scope with nothing but the exchange before its reads,
            // so the vectors and expectations around it don't add to the counts.
            test::AllocationCounter counter;
            taken = d.AT_take_lines (*spare, row.wanted_rate);
            EXPECT_EQ (counter.allocations(), 0);
            EXPECT_EQ (counter.frees(), 0);
        }
        EXPECT_EQ (taken, row.taken) << row.spare_rate;
        EXPECT_EQ (d.fits (row.wanted_rate), row.taken) << row.spare_rate;
        // Taken, the spare holds the old storage for its owner to free; otherwise both stay.
        for (int i = 0; i < AllpassDiffuser::num_stages; ++i)
        {
            EXPECT_EQ (d.stages[i]->line.buffer.size(), row.taken ? spare_size : 4096);
            EXPECT_EQ (spare->lines[(size_t) i].size(), row.taken ? 4096 : spare_size);
        }

        // The new rate then takes the lines without growing them, and they diffuse as before.
        prepare (d, row.taken ? row.wanted_rate : 48000.0);
        std::vector<float> x (256, 0.0f);
        x[0] = 1.0f;
        d.set_mod (0.25f, 0.1f, -0.25f);
        d.process (x.data(), (int) x.size());
        for (const float v : x)
            ASSERT_TRUE (std::isfinite (v));
    }
}

TEST (AllpassDiffuser, FittingExactlyGivesBackTheStorageOfAHigherRate)
{
    AllpassDiffuser d (2763812, 50.0f);
    prepare (d, 768000.0);
    for (const auto& stage : d.stages)
        ASSERT_EQ (stage->line.buffer.size(), 65536);
    // The storage is cut down before the rate is set again. buffer.size() is what is held and
    // line.size the length in use, so both are checked to have come down from 65536 to 4096.
    d.fit_lines_exactly (48000.0);
    prepare (d, 48000.0);
    for (const auto& stage : d.stages)
    {
        EXPECT_EQ (stage->line.buffer.size(), 4096);
        EXPECT_EQ (stage->line.size, 4096);
    }
}

} // namespace
} // namespace tlvn
