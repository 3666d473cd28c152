/*
 * Checks how a ramp carries a value to its target in equal steps counted by a countdown. A length
 * comes from seconds and sample rate or is set directly, set_target then starts a ramp, jumps or
 * ignores the change, and next or skip uses up the countdown. Exact comparisons mark values that
 * must be stored or kept unchanged, while the approximate ones allow for rounding in summed or
 * divided steps.
 */
#include "dsp/linear_ramp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tlvn
{
namespace linear_ramp_test
{

// Writes the length in steps directly, bypassing seconds and sample rate, so a case can also ask
// for zero or a negative length.
LinearRamp at_rest (float value, int length)
{
    LinearRamp r;
    r.steps_to_target = length;
    r.set_value (value);
    return r;
}

TEST (LinearRamp, SetTargetSkipsNearlyEqualValuesJumpsWithoutLengthAndElseStartsARamp)
{
    // From 0 a purely relative tolerance shrinks to almost nothing, so this case needs an absolute
    // one as well.
    const float tiny = std::numeric_limits<float>::min();
    const float eps = std::numeric_limits<float>::epsilon();

    struct Case
    {
        const char* what;
        float from;
        int length;
        float to;
        float current, target;
        int countdown;
    };
    // The float after 1000 is about 0.00006 away, under 1000 times epsilon (about 0.00012), so it
    // is ignored. An ignored change leaves the old target in place too.
    const Case cases[] {
        { "same value", 0.5f, 10, 0.5f, 0.5f, 0.5f, 0 },
        { "within the smallest normal float", 0.0f, 10, tiny, 0.0f, 0.0f, 0 },
        { "within relative epsilon", 1000.0f, 10, std::nextafter (1000.0f, 2000.0f), 1000.0f, 1000.0f, 0 },
        { "just beyond relative epsilon", 1.0f, 10, 1.0f + 4.0f * eps, 1.0f, 1.0f + 4.0f * eps, 10 },
        { "length 0 jumps", 0.0f, 0, 1.0f, 1.0f, 1.0f, 0 },
        { "negative length jumps", 0.0f, -5, -2.0f, -2.0f, -2.0f, 0 },
        { "a real change ramps", 0.0f, 4, 1.0f, 0.0f, 1.0f, 4 },
    };

    for (const auto& c : cases)
    {
        auto r = at_rest (c.from, c.length);
        r.set_target (c.to);
        EXPECT_EQ (r.current, c.current) << c.what;
        EXPECT_EQ (r.target, c.target) << c.what;
        EXPECT_EQ (r.countdown, c.countdown) << c.what;
    }

    auto r = at_rest (0.0f, 4);
    r.set_target (1.0f);
    EXPECT_FLOAT_EQ (r.step, 0.25f);
}

TEST (LinearRamp, NextAndSkipWalkTheStepsAndLandExactlyOnTheTarget)
{
    auto r = at_rest (0.0f, 4);
    r.set_target (1.0f);
    EXPECT_FLOAT_EQ (r.next(), 0.25f);
    EXPECT_FLOAT_EQ (r.next(), 0.5f);
    EXPECT_FLOAT_EQ (r.next(), 0.75f);
    EXPECT_EQ (r.next(), 1.0f); // the last step lands on the target itself, not on a sum
    EXPECT_EQ (r.next(), 1.0f);
    EXPECT_FALSE (r.is_ramping());

    // A third of a step does not add up to the target; the last step still hits it.
    auto t = at_rest (0.0f, 3);
    t.set_target (1.0f);
    t.next();
    t.next();
    EXPECT_EQ (t.next(), 1.0f);

    auto s = at_rest (0.0f, 10);
    s.set_target (10.0f);
    s.skip (3);
    EXPECT_FLOAT_EQ (s.current, 3.0f);
    EXPECT_EQ (s.countdown, 7);
    s.skip (7);
    EXPECT_EQ (s.current, 10.0f);
    EXPECT_EQ (s.countdown, 0);

    auto over = at_rest (0.0f, 10);
    over.set_target (-1.0f);
    // Fifty steps of -0.1 would reach -5, so a skip longer than the countdown has to stop at the
    // target.
    over.skip (50);
    EXPECT_EQ (over.current, -1.0f);
    EXPECT_EQ (over.next(), -1.0f);

    // Setting current and target together ends a ramp in progress.
    auto v = at_rest (0.0f, 10);
    v.set_target (1.0f);
    // A leftover countdown would make the following next() move away from 0.3.
    v.set_value (0.3f);
    EXPECT_EQ (v.countdown, 0);
    EXPECT_EQ (v.next(), 0.3f);
}

TEST (LinearRamp, TheFirstValueFlagTakesOnlyTheFirstTargetAtOnce)
{
    LinearRamp r (0.02f, true);
    r.set_sample_rate (44100.0);
    r.jump_next = true;

    r.set_target (0.8f);
    EXPECT_EQ (r.current, 0.8f);
    EXPECT_EQ (r.countdown, 0);
    EXPECT_FALSE (r.jump_next);

    r.set_target (0.2f);
    // Starting a ramp leaves the current value alone; it first moves on the following next() or
    // skip().
    EXPECT_EQ (r.current, 0.8f);
    EXPECT_EQ (r.countdown, 881);
}

TEST (LinearRamp, LengthsUseTheTimeInSinglePrecision)
{
    struct Case
    {
        float seconds;
        double rate;
        int steps;
    };
    const Case cases[] {
        { 0.01f, 44100.0, 440 }, // 0.01f is a little below 0.01: 440.99999 steps
        { 0.01f, 48000.0, 479 },
        { 0.02f, 44100.0, 881 }, // 0.02f is a little below 0.02 too
        { 1.0f, 44100.0, 44100 },
        { 0.1f, 96000.0, 9600 },
    };
    for (const auto& c : cases)
    {
        // The product has to be taken in double and truncated: in float, 0.01f times 44100 would
        // round up to 441.
        EXPECT_EQ (LinearRamp::length_for (c.seconds, c.rate), c.steps) << c.seconds << " s at " << c.rate;

        LinearRamp r (c.seconds, false);
        // Fakes a ramp three steps from its end without going through set_target.
        r.target = 0.5f;
        r.countdown = 3;
        r.set_sample_rate (c.rate);
        EXPECT_EQ (r.steps_to_target, c.steps);
        EXPECT_EQ (r.current, 0.5f); // a rate change ends any ramp at its target
        EXPECT_EQ (r.countdown, 0);
    }
}

} // namespace
} // namespace tlvn
