#include "dsp/comb_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tlvn
{
namespace
{

TEST (CombFilter, SetFbShapesClassicFeedbackAndSetsTheLossCompensation)
{
    struct Case
    {
        bool physical;
        float value;
        bool immediate;
        float fb, comp;
    };
    const Case cases[] {
        { false, 0.5f, false, 0.87055056f, 0.8125f },
        { false, -1.0f, false, -1.0f, 0.25f },
        { false, -3.0f, true, -1.0f, 0.25f }, // clamped
        { false, 0.0f, true, 0.0f, 1.0f },
        { true, 0.5f, false, 0.5f, 0.8125f },
    };
    for (const auto& c : cases)
    {
        CombFilter comb;
        comb.physical = c.physical;
        comb.set_fb (c.value, c.immediate);
        EXPECT_NEAR (comb.fb_ramp.target, c.fb, 1e-6) << c.value;
        EXPECT_EQ (comb.fb, comb.fb_ramp.target);
        EXPECT_FLOAT_EQ (comb.comp_ramp.target, c.comp) << c.value;

        // Classic ramps unless immediate; physical jumps on its first setting (from -666).
        const bool jumped = c.immediate || c.physical;
        EXPECT_EQ (comb.fb_ramp.is_ramping(), ! jumped) << c.value;
        EXPECT_EQ (comb.comp_ramp.is_ramping(), ! jumped) << c.value;
        if (! jumped)
            EXPECT_EQ (comb.fb_ramp.countdown, 881); // floor (0.02f × 44100)
    }
}

TEST (CombFilter, SetFbIgnoresRepeatsButReappliesAfterAModeChange)
{
    CombFilter comb;
    comb.set_fb (0.5f, true);
    EXPECT_NEAR (comb.fb, 0.87055f, 1e-5);

    comb.fb_ramp.set_value (0.1f); // any change would overwrite this
    comb.set_fb (0.5f, true);
    EXPECT_EQ (comb.fb_ramp.current, 0.1f);

    // Only the mode changed: the same value is applied raw.
    comb.physical = true;
    comb.set_fb (0.5f, false);
    EXPECT_EQ (comb.fb, 0.5f);
    EXPECT_EQ (comb.fb_ramp.target, 0.5f);
    EXPECT_TRUE (comb.fb_ramp.is_ramping()); // a change of at most 1 ramps

    // A swing of more than 1 in physical mode jumps.
    comb.set_fb (-0.8f, false);
    EXPECT_EQ (comb.fb_ramp.current, -0.8f);
    EXPECT_FALSE (comb.fb_ramp.is_ramping());
}

TEST (CombFilter, ANewFrequencyGlidesTheDelayAtAThirdOfASamplePerSample)
{
    CombFilter comb;
    EXPECT_EQ (comb.line.size, 4096);
    EXPECT_EQ (comb.current_delay, 441.0f);

    comb.set_freq (200.0f);
    EXPECT_EQ (comb.target_delay, 220.5f);
    EXPECT_EQ (comb.current_delay, 441.0f); // no jump

    float x = 0.0f;
    int samples = 0;
    double previous = comb.current_delay;
    while (comb.current_delay != comb.target_delay && samples < 2000)
    {
        comb.process (&x, 1);
        ++samples;
        EXPECT_LE (previous - comb.current_delay, 0.3 + 1e-6);
        previous = comb.current_delay;
    }
    EXPECT_EQ (samples, 735);
    EXPECT_EQ (comb.line.delay_int, 220);
    EXPECT_EQ (comb.line.delay_frac, 0.5f);
}

TEST (CombFilter, PhysicalModeShortensTheDelayForItsNetworkAndRatesResizeTheLine)
{
    CombFilter comb;
    comb.physical = true;
    comb.set_freq (100.5f);
    comb.set_freq (100.0f);
    EXPECT_FLOAT_EQ (comb.target_delay, 431.00012f);

    struct Case
    {
        double sr;
        int size;
    };
    for (const auto c : { Case { 44100.0, 4096 }, Case { 48000.0, 4096 }, Case { 96000.0, 8192 }, Case { 192000.0, 16384 } })
    {
        comb.set_sample_rate (c.sr);
        EXPECT_EQ (comb.line.size, c.size) << c.sr;
        EXPECT_EQ (comb.fb_ramp.steps_to_target, (int) std::floor (0.02f * c.sr)) << c.sr;
        EXPECT_FLOAT_EQ (comb.target_delay, (float) (c.sr / 100.0) - 9.99988f);
    }
}

TEST (CombFilter, SoftClipPassesTheUnitRangeAndSaturatesAtFiveThirds)
{
    struct Case
    {
        float in, out;
    };
    for (const auto c : { Case { 3.0f, 1.6666666f }, Case { -3.0f, -1.6666666f }, Case { 2.0f, 1.6666666f },
                          Case { 1.5f, 1.4583333f }, Case { -1.5f, -1.4583333f }, Case { 1.0f, 1.0f },
                          Case { -0.3f, -0.3f } })
        EXPECT_FLOAT_EQ (CombFilter::soft_clip (c.in), c.out) << c.in;

    // Continuous at the knee and at the ceiling.
    EXPECT_NEAR (CombFilter::soft_clip (1.0001f), 1.0001f, 1e-6);
    EXPECT_NEAR (CombFilter::soft_clip (1.9999f), 1.6666666f, 1e-6);
    EXPECT_EQ (CombFilter::soft_clip (NAN), 0.0f);
}

TEST (CombFilter, ClassicModeEchoesAnImpulseOnceAroundTheLoopPerPeriod)
{
    CombFilter comb;
    comb.set_fb (0.5f, true);

    std::vector<float> x (2048, 0.0f);
    x[0] = 1.0f;
    for (size_t i = 0; i < x.size(); i += 32)
        comb.process (x.data() + i, 32);

    // Taps sit one sample behind the delay: echoes every 442 samples, scaled by the shaped
    // feedback, the whole output by the loss compensation.
    const float fb = std::pow (0.5f, 0.2f);
    EXPECT_EQ (x[441], 0.0f);
    EXPECT_NEAR (x[442], 0.8125f, 1e-6);
    EXPECT_NEAR (x[884] / x[442], fb, 0.01);
    EXPECT_NEAR (x[1326] / x[884], fb, 0.01);
    for (int i = 0; i < 442; ++i)
        ASSERT_EQ (x[(size_t) i], 0.0f) << i;
}

TEST (CombFilter, PhysicalModeRingsAndDiesAwayWithTheLoopGain)
{
    for (const float fb : { 0.0f, 0.5f, 1.0f, -1.0f })
    {
        CombFilter comb;
        comb.physical = true;
        comb.loop_gain = 0.95f;
        comb.set_freq (99.0f);
        comb.set_freq (220.0f);
        comb.set_fb (fb, true);

        juce::Random random (3);
        std::vector<float> x (44096, 0.0f);
        for (int i = 0; i < 256; ++i)
            x[(size_t) i] = random.nextFloat() * 2.0f - 1.0f;
        for (size_t i = 0; i < x.size(); i += 32)
            comb.process (x.data() + i, 32);

        double early = 0.0;
        double late = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            ASSERT_TRUE (std::isfinite (x[i]));
            ASSERT_LE (std::abs (x[i]), 5.0f / 3.0f + 1e-3f);
            (i < 4410 ? early : late) += (double) x[i] * x[i];
        }
        EXPECT_GT (early, 0.1) << fb;
        EXPECT_LT (late, early) << fb;
    }
}

} // namespace
} // namespace tlvn
