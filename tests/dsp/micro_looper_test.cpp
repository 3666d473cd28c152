// The micro-looper: the density law, its fixed per-looper timing, a slice's gate and delay,
// reverse slices, reset and the allocation-free audio path.

#include "dsp/micro_looper.h"
#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace tlvn
{
namespace micro_looper_test
{

// Runs the looper at 48 kHz, where 1 ms is 48 samples, so times set in ms can be checked as exact
// sample counts. The TEST cases steer a whole MicroLooper through update_controls and then read
// the values it derived or the audio it made. The TEST_F cases set the times of a single
// MonoMicroLooper by hand and feed it silence, an impulse or a ramp, so an output sample can be
// traced to its input sample. process works in place: the buffer holds the output afterwards.
constexpr double sr = 48000.0;

TEST (MicroLooper, DensityMapsToTheTimingScalesAndTheLevel)
{
    struct Case
    {
        float density, e, d, level;
    };
    // Both scales are linear in the density: at 0.5 the hold is (100 + 946) / 2 = 523 and the
    // pause (7500 + 638) / 2 = 4069. The level (1.3 d + e) / (6 e) is capped at 1, as at density
    // 0, where it would be about 16.4.
    for (const auto& c : { Case { 0.0f, 100.0f, 7500.0f, 1.0f }, Case { 1.0f, 946.0f, 638.0f, (1.3f * 638.0f + 946.0f) / (6.0f * 946.0f) },
                           Case { 0.5f, 523.0f, 4069.0f, 1.0f } })
    {
        EXPECT_FLOAT_EQ (MicroLooper::hold_scale (c.density), c.e);
        EXPECT_FLOAT_EQ (MicroLooper::pause_scale (c.density), c.d);
        auto looper = std::make_unique<MicroLooper> (sr);
        looper->update_controls (c.density, 0.5f, 0.7f, 0);
        EXPECT_FLOAT_EQ (looper->level_ramp.current, c.level * std::sqrt (0.75f)) << "the first target is taken at once";
        EXPECT_FLOAT_EQ (looper->mix_ramp.current, 0.7f);
    }
    EXPECT_NEAR (MicroLooper::level_for (946.0f, 638.0f), 0.3128f, 1e-4f);
    // Without a pause the formula gives 1 / 6, so 0.25 is its lower limit.
    EXPECT_EQ (MicroLooper::level_for (1.0f, 0.0f), 0.25f);
    EXPECT_EQ (MicroLooper::level_for_feedback (0.0f), 1.0f);
    // The factor is sqrt (1 - f * f) for either sign, here the root of 0.36. At f = 1 that would
    // be 0, so the value under the root stops at 0.1.
    EXPECT_NEAR (MicroLooper::level_for_feedback (-0.8f), 0.6f, 1e-6f);
    EXPECT_NEAR (MicroLooper::level_for_feedback (1.0f), std::sqrt (0.1f), 1e-6f) << "eternal loops stay heard";
}

TEST (MicroLooper, ADensityAlwaysGivesTheSameTimingOnBothSides)
{
    auto a = std::make_unique<MicroLooper> (sr);
    auto b = std::make_unique<MicroLooper> (44100.0);
    a->update_controls (0.3f, 0.5f, 1.0f, 0);
    b->update_controls (0.8f, 0.5f, 1.0f, 0);
    b->update_controls (0.3f, 0.2f, 1.0f, 1); // back to 0.3: the draws start from their seeds again
    for (int i = 0; i < MicroLooper::looper_count; ++i)
    {
        const auto& l = a->left[(size_t) i];
        const auto& r = a->right[(size_t) i];
        EXPECT_EQ (l.hold_ms, r.hold_ms);
        EXPECT_EQ (l.fade_ms, r.fade_ms);
        EXPECT_EQ (l.pause_ms, r.pause_ms);
        EXPECT_EQ (l.gap_ms, r.gap_ms);
        EXPECT_EQ (l.max_delay_ms, r.max_delay_ms);
        EXPECT_EQ (l.hold_ms, b->left[(size_t) i].hold_ms);
        EXPECT_EQ (l.pause_ms, b->right[(size_t) i].pause_ms);
        EXPECT_EQ (l.gap_ms, b->right[(size_t) i].gap_ms);
        EXPECT_GE (l.max_delay_ms, 3899.9f);
        EXPECT_LE (l.max_delay_ms, 4900.0f);
        // 4.91 s are 235680 samples, and the line has the next power of two, 2^18.
        EXPECT_EQ (l.line.size, 262144) << "4.9 s and 10 ms at 48 kHz";
        EXPECT_TRUE (b->left[(size_t) i].reverse);
        EXPECT_EQ (b->left[(size_t) i].feedback, 0.2f);
    }
    EXPECT_NE (a->left[0].hold_ms, a->left[1].hold_ms);
    EXPECT_NE (a->left[0].max_delay_ms, a->left[1].max_delay_ms);
}

TEST (MicroLooper, FadeIsThreeTenthsOfTheHoldWithin50To500Ms)
{
    auto looper = std::make_unique<MicroLooper> (sr);
    int low = 0, high = 0;
    // 0.3 * 150 = 45 ms puts density 0 on the 50 ms floor. The 500 ms ceiling takes a hold of
    // about 1667 ms, hence the density of 2.
    for (const float density : { 0.0f, 1.0f, 2.0f })
    {
        looper->update_controls (density, 0.0f, 1.0f, 0);
        for (const auto& l : looper->left)
        {
            EXPECT_FLOAT_EQ (l.fade_ms, std::clamp (0.3f * l.hold_ms, 50.0f, 500.0f));
            low += l.fade_ms == 50.0f;
            high += l.fade_ms == 500.0f;
        }
    }
    EXPECT_EQ (low, 6) << "density 0: holds of 50 to 150 ms";
    EXPECT_GT (high, 0) << "beyond the control range: long holds";
}

struct LooperFixture : ::testing::Test
{
    MonoMicroLooper looper;
    std::vector<float> x;

    LooperFixture()
    {
        looper.feedback = 0.0f;
        looper.set_sample_rate (sr);
    }

    // Carries on from the looper's present state but refills x, so after two runs x holds the
    // second one's output only.
    void run (int n, int impulse_at = -1)
    {
        x.assign ((size_t) n, 0.0f);
        if (impulse_at >= 0)
            x[(size_t) impulse_at] = 1.0f;
        for (int at = 0; at < n; at += 32)
            looper.process (x.data() + at, std::min (32, n - at));
    }
};

TEST_F (LooperFixture, ANewLooperStartsASliceOnItsFirstSample)
{
    looper.hold_ms = 100.0f;
    looper.fade_ms = 50.0f;
    // An empty block must not start the slice.
    looper.process (x.data(), 0);
    std::vector<float> one { 0.0f };
    looper.process (one.data(), 1);
    // state names the step that follows when countdown runs out, so it is already fade_out during
    // the hold.
    EXPECT_EQ (looper.state.load(), MonoMicroLooper::fade_out);
    EXPECT_EQ (looper.activity.load(), 4800 + 2400);
    EXPECT_EQ (looper.counter.load(), 1);
    EXPECT_EQ (looper.countdown, 4800);
    EXPECT_NEAR (looper.envelope.current, 1.0f / 2400.0f, 1e-7f) << "rising over the fade";
}

TEST_F (LooperFixture, AnImpulseComesOut400MsAndOneSampleLaterThroughTheGate)
{
    looper.hold_ms = 1000.0f;
    looper.fade_ms = 50.0f;
    // At 19201 the 50 ms fade in is over and the 48000-sample hold still runs, so the impulse
    // passes at full level.
    run (24000, 0);
    for (int i = 0; i < 24000; ++i)
        ASSERT_EQ (x[(size_t) i], i == 19201 ? 1.0f : 0.0f) << i;
}

TEST_F (LooperFixture, AnImpulseFallingIntoAPauseIsSilent)
{
    looper.hold_ms = 100.0f;
    looper.fade_ms = 50.0f;
    looper.gap_ms = 1000.0f;
    // The gate closes at 4800 + 2400 = 7200, before the impulse is due at 19201, and the gap lasts
    // beyond the end of the run.
    run (24000, 0);
    for (float v : x)
        ASSERT_EQ (v, 0.0f);
}

TEST_F (LooperFixture, SlicesCycleThroughFadeOutGapAndPause)
{
    looper.hold_ms = 100.0f;
    looper.fade_ms = 50.0f;
    looper.gap_ms = 200.0f;
    looper.pause_ms = 300.0f;
    std::vector<int> states;
    std::vector<float> one { 0.0f };
    for (int i = 0; i < 48000; ++i)
    {
        looper.process (one.data(), 1);
        if (states.empty() || states.back() != looper.state.load())
            states.push_back (looper.state.load());
        if (i == 4800 + 2400)
            EXPECT_EQ (looper.envelope.current, 0.0f) << "faded out 50 ms after the hold";
    }
    // The slice starts at 0, fades out after 100 ms, waits out the 200 ms gap and the 300 ms
    // pause, and starts the next slice at 600 ms, which fades out at 700 ms, pausing at 900 ms.
    EXPECT_EQ (states, (std::vector<int> { 1, 2, 0, 1, 2, 0 }));
}

TEST_F (LooperFixture, FeedbackRepeatsEvery1200Ms)
{
    looper.hold_ms = 5000.0f;
    looper.fade_ms = 50.0f;
    looper.feedback = 0.5f;
    // The 5 s hold outlasts the 3 s run, so the gate stays open for all three repeats.
    run (48000 * 3, 0);
    // The echo enters the line 1.2 s (+1) after the impulse and is read 400 ms (+1) later.
    EXPECT_EQ (x[19201], 1.0f);
    EXPECT_EQ (x[57601 + 19201], 0.5f);
    EXPECT_EQ (x[2 * 57601 + 19201], 0.25f);
}

TEST_F (LooperFixture, ReverseSlicesReadBackwardsFrom400MsBehind)
{
    looper.reverse = true;
    looper.hold_ms = 100.0f;
    looper.fade_ms = 1.0f;
    looper.gap_ms = 10.0f;
    looper.pause_ms = 500.0f;
    // A rising ramp in; the second slice (after 610 ms) has recorded material to play.
    int slice = -1;
    std::vector<float> out;
    for (int i = 0; i < 48000; ++i)
    {
        float v = (float) i;
        looper.process (&v, 1);
        // counter is 1 after a slice's first sample. The second slice starts at 29280 and a third
        // would start at 58560, past the end, so slice is set once.
        if (i > 0 && looper.counter.load() == 1)
            slice = i;
        if (slice > 0)
            out.push_back (v);
        // Writing moves one sample forward while reading moves one back, so the delay grows by two
        // per sample: 1001 samples add 2002.
        if (slice > 0 && i == slice + 1000)
            EXPECT_FLOAT_EQ (looper.read_tap.current, 19200.0f + 2.0f * 1001.0f) << "two samples further back per sample";
    }
    ASSERT_GT (slice, 19201);
    EXPECT_TRUE (looper.reverse_active);
    // Past the 1 ms fade in: sample k of the slice is the input from 19201 + k before its start.
    for (int k = 48; k < 4000; ++k)
        ASSERT_EQ (out[(size_t) k], (float) (slice - 19201 - k)) << k;
}

TEST_F (LooperFixture, TheDirectionIsLatchedAtASliceStart)
{
    // Both runs together last 200 ms, so the first slice is still playing when reverse is set.
    looper.hold_ms = 1000.0f;
    run (4800);
    looper.reverse = true;
    run (4800);
    EXPECT_FALSE (looper.reverse_active);
    EXPECT_EQ (looper.read_tap.current, 19200.0f);
}

TEST (MicroLooper, ResetSilencesTheLoopsAndTheRampsJump)
{
    auto looper = std::make_unique<MicroLooper> (sr);
    looper->update_controls (0.5f, 0.8f, 1.0f, 0);
    std::vector<float> l (48000), r (48000);
    juce::Random random (2);
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = r[i] = random.nextFloat() - 0.5f;
    looper->process (l.data(), r.data(), 48000);
    float loud = 0.0f;
    for (float v : l)
        loud = std::max (loud, std::abs (v));
    // Without sound before the reset, the silence checked below would prove nothing.
    EXPECT_GT (loud, 0.05f);

    looper->reset();
    looper->update_controls (0.5f, 0.8f, 0.25f, 0);
    EXPECT_EQ (looper->mix_ramp.current, 0.25f) << "the next target is taken at once";
    std::fill (l.begin(), l.end(), 0.0f);
    std::fill (r.begin(), r.end(), 0.0f);
    looper->process (l.data(), r.data(), 48000 * 1);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_EQ (l[i] + r[i], 0.0f) << i;
}

TEST (MicroLooper, ProcessingAndControlsAllocateNothing)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    auto looper = std::make_unique<MicroLooper> (sr);
    float l[32] {}, r[32] {};
    // Created after the looper and the buffers, so making those is not counted.
    test::AllocationCounter counter;
    for (int k = 0; k < 3000; ++k)
    {
        // The density differs from the block before, so the timing is worked out anew inside the
        // counted stretch.
        looper->update_controls ((float) (k % 7) / 7.0f, 0.7f, 0.5f, k % 2);
        l[0] = k % 5 == 0 ? NAN : 0.3f;
        looper->process (l, r, 32);
        if (k % 1000 == 999)
            looper->reset();
    }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
}

} // namespace
} // namespace tlvn
