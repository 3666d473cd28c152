// The granular effect: buffer sizes, grain timing and limit, octave glitter, the draws behind a
// grain, grains kept inside the recording, backwards reading, normalisation and reset.

#include "dsp/grain_fx.h"
#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tlvn
{
namespace grain_fx_test
{

struct GrainFxFixture : ::testing::Test
{
    static constexpr double sr = 48000.0;
    GrainFxImpl fx;
    std::vector<float> draws { 0.3f }; // handed out in turn, cycling
    size_t next_draw = 0;
    int draw_count = 0;
    std::vector<float> l, r;

    GrainFxFixture()
    {
        fx.injected_draws = [this] {
            ++draw_count;
            return draws[next_draw++ % draws.size()];
        };
    }

    void run (int n, float in = 0.0f, int call = 32)
    {
        l.assign ((size_t) n, in);
        r.assign ((size_t) n, in);
        for (int at = 0; at < n; at += call)
        {
            const int k = std::min (call, n - at);
            StereoBuffer io (l.data() + at, r.data() + at, k);
            fx.process (io, io, k);
        }
    }

    /** Runs sample by sample and returns the samples on which a grain started (6 draws each,
        7 when glitter draws too). */
    std::vector<int> grain_starts (int n)
    {
        std::vector<int> starts;
        for (int i = 0; i < n; ++i)
        {
            const int before = draw_count;
            run (1, 0.1f, 1);
            if (draw_count != before)
                starts.push_back (i);
        }
        return starts;
    }
};

TEST_F (GrainFxFixture, BuffersArePowersOfTwoCoveringTheRecordingTime)
{
    struct Case
    {
        float seconds;
        double rate;
        int size;
    };
    for (const auto& c : { Case { 10.0f, 44100.0, 524288 }, Case { 10.0f, 48000.0, 524288 }, Case { 10.0f, 96000.0, 1048576 },
                           Case { 0.1f, 48000.0, 8192 }, Case { 0.0f, 48000.0, 8192 }, Case { 1.0f, 32768.0, 32768 } })
    {
        fx.buffer_s = c.seconds;
        fx.set_sample_rate (c.rate);
        EXPECT_EQ (fx.buffer_size(), c.size) << c.seconds << " s at " << c.rate;
        EXPECT_EQ (fx.buffer_l.size(), c.size);
        EXPECT_EQ (fx.buffer_r.size(), c.size);
        EXPECT_EQ (fx.write_pos, 0);
    }
    fx.set_sample_rate (0.0);
    EXPECT_EQ (fx.sample_rate, 32768.0) << "a rate of 0 changes nothing";
}

TEST (GrainFx, UnpreparedEffectIsSilent)
{
    GrainFx fx;
    std::vector<float> l (64, 0.5f), r (64, 0.5f);
    StereoBuffer io (l.data(), r.data(), 64);
    fx.process (io, io, 64);
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ (l[(size_t) i] + r[(size_t) i], 0.0f);
}

TEST_F (GrainFxFixture, FirstGrainStartsOnSampleZeroThenEvery48000AtRate1)
{
    fx.set_sample_rate (sr);
    EXPECT_EQ (grain_starts (100001), (std::vector<int> { 0, 48000, 96000 }));
    EXPECT_EQ (draw_count, 18);
}

TEST_F (GrainFxFixture, NoMoreThan20GrainsSoundAndTheCountdownStillRestarts)
{
    fx.rate = 1000.0f;    // one start every 48 samples
    fx.overlap = 100.0f;  // each grain lasts 0.1 s
    fx.set_sample_rate (sr);
    run (48 * 30);
    EXPECT_EQ (fx.active, 20);
    EXPECT_EQ (draw_count, 20 * 6);
    EXPECT_LE (fx.countdown, 48);
    EXPECT_NEAR (fx.norm_ramp.target, 1.0f / 3.0f, 1e-6f);

    run (4800); // the first grains end, new ones take their slots
    EXPECT_GT (draw_count, 20 * 6);
    EXPECT_LE (fx.active, 20);
}

TEST_F (GrainFxFixture, GlitterJumpsEveryOtherGrainByAnOctave)
{
    // Backwards grains read at 1 + X: 2 at the base pitch, 3 an octave up, 1.5 an octave down.
    struct Case
    {
        float glitter;
        float pitch;
        float jumped, plain;
    };
    for (const auto& c : { Case { 1.0f, 0.0f, 3.0f, 2.0f }, Case { -1.0f, 0.0f, 1.5f, 2.0f },
                           Case { 1.0f, 24.0f, 5.0f, 3.0f },   // above an octave: one down first
                           Case { -1.0f, -24.0f, 1.25f, 1.5f }, // below an octave: one up first
                           Case { 0.0f, 0.0f, 2.0f, 2.0f } })
    {
        GrainFxImpl g;
        g.injected_draws = [] { return 0.3f; };
        g.glitter = c.glitter;
        g.pitch_st = c.pitch;
        g.rate = 1000.0f;
        g.overlap = 100.0f;
        g.set_sample_rate (sr);
        std::vector<float> l (48 * 4), r (48 * 4);
        StereoBuffer io (l.data(), r.data(), 48 * 4);
        g.process (io, io, 48 * 4);
        ASSERT_EQ (g.active, 4);
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ (g.grains[(size_t) k].step, k % 2 == 0 ? c.jumped : c.plain) << c.glitter << " " << c.pitch << ", grain " << k;
    }
}

TEST_F (GrainFxFixture, DrawsGoToDetuneDirectionStartAndPanInTheirOrder)
{
    // detune, its sign, direction, start jitter, pan amount, pan side
    draws = { 0.5f, 0.75f, 0.9f, 0.5f, 0.5f, 0.25f };
    fx.detune_st = 12.0f;
    fx.forward_chance = 0.95f;
    fx.spread = 1.0f;
    fx.scan_speed = 0.0f;
    fx.jitter_s = 0.1f;
    fx.set_sample_rate (sr);
    run (1, 0.0f, 1);
    ASSERT_EQ (fx.active, 1);
    const auto& g = fx.grains[0];
    EXPECT_FLOAT_EQ (g.step, 1.0f - std::sqrt (2.0f)) << "+6 semitones, read forward";
    EXPECT_EQ (g.gain_l, 0.5f);
    EXPECT_EQ (g.gain_r, 1.0f);
    EXPECT_FLOAT_EQ (g.attack_inc, g.release_inc) << "no skew: equal halves";

    draws = { 0.5f, 0.25f, 0.96f, 0.0f, 1.0f, 0.75f }; // -6 semitones, backwards, panned right
    fx.countdown = 0;
    run (1, 0.0f, 1);
    ASSERT_EQ (fx.active, 2);
    EXPECT_FLOAT_EQ (fx.grains[1].step, 1.0f + 1.0f / std::sqrt (2.0f));
    EXPECT_EQ (fx.grains[1].gain_l, 1.0f);
    EXPECT_EQ (fx.grains[1].gain_r, 0.0f);
    EXPECT_EQ (fx.grains[1].delay, fx.grains[1].step) << "no jitter, the position at 0, one step taken";
}

TEST_F (GrainFxFixture, SkewSplitsTheWindowUnevenly)
{
    fx.skew = 0.5f; // attack three times as long as release
    fx.set_sample_rate (sr);
    run (1, 0.0f, 1);
    const auto& g = fx.grains[0];
    EXPECT_NEAR (g.release_inc / g.attack_inc, 3.0f, 1e-4f);
    const float d = 0.8f - 10.0f / (float) sr;
    EXPECT_NEAR (1.0f / g.attack_inc + 1.0f / g.release_inc, d * (float) sr, 1.0f);
}

TEST_F (GrainFxFixture, GrainsReadOnlyInsideTheRecordingForTheirWholeLife)
{
    // Long grains at high and low speed in both directions: the duration and the start are cut
    // so that the read position never crosses the recording position.
    struct Case
    {
        float pitch, forward;
    };
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 24.0f, 0.0f }, Case { -24.0f, 0.0f }, Case { 12.0f, 1.0f }, Case { 24.0f, 1.0f },
                           Case { -12.0f, 1.0f } })
    {
        GrainFxImpl g;
        g.injected_draws = [] { return 0.5f; };
        g.buffer_s = 0.5f;
        g.rate = 0.05f;
        g.overlap = 1.0f; // 20 s asked for
        g.jitter_s = 0.4f;
        g.pitch_st = c.pitch;
        g.forward_chance = c.forward;
        g.set_sample_rate (sr);
        std::vector<float> l (1), r (1);
        StereoBuffer io (l.data(), r.data(), 1);
        g.process (io, io, 1);
        ASSERT_EQ (g.active, 1);
        const auto& grain = g.grains[0];
        // Where the grain's last step will leave it: its life is at most the two half-windows.
        const float life = std::ceil (1.0f / grain.attack_inc) + std::ceil (1.0f / grain.release_inc);
        const float last = grain.delay + (life - 1.0f) * grain.step;
        float lo = grain.delay, hi = grain.delay;
        int samples = 1;
        while (g.active > 0 && samples < 10 * 48000)
        {
            g.process (io, io, 1);
            ++samples;
            if (g.active > 0)
            {
                lo = std::min (lo, grain.delay);
                hi = std::max (hi, grain.delay);
            }
        }
        const float size = (float) g.buffer_size();
        // The planned end is exact; the window's phase, summed in float over tens of thousands of
        // steps, may end the grain a few steps early or late, where its window is all but 0.
        const float slack = 0.001f * size;
        EXPECT_GE (last, 1.0f - std::abs (grain.step)) << c.pitch << " forward " << c.forward << ": never past the newest sample";
        EXPECT_LE (last, size - 1.0f + std::abs (grain.step)) << c.pitch << " forward " << c.forward;
        EXPECT_GT (lo, -slack) << c.pitch << " forward " << c.forward;
        EXPECT_LT (hi, size + slack) << c.pitch << " forward " << c.forward;
        EXPECT_GT (hi - lo, 0.5f * size) << "the grain uses the buffer";
        EXPECT_EQ (g.active, 0) << "the grain ended";
    }
}

TEST_F (GrainFxFixture, GrainsReadTheRecordingBackwardsByDefault)
{
    // An impulse recorded on sample 1000; a grain starting on sample 2000 reads from there back
    // into the past at normal speed, so the impulse comes out 1000 samples after the start.
    fx.jitter_s = 0.0f;
    fx.scan_speed = 0.0f;
    fx.set_sample_rate (sr);
    fx.countdown = 2001;
    l.assign (4000, 0.0f);
    r.assign (4000, 0.0f);
    l[1000] = r[1000] = 1.0f;
    StereoBuffer io (l.data(), r.data(), 4000);
    fx.process (io, io, 4000);
    int loud = 0, at = -1;
    for (int i = 0; i < 4000; ++i)
        if (l[(size_t) i] != 0.0f)
            ++loud, at = i;
    EXPECT_EQ (loud, 1);
    EXPECT_EQ (at, 2999);
    EXPECT_GT (l[2999], 0.0f);
    EXPECT_EQ (l[2999], r[2999]);
}

TEST_F (GrainFxFixture, ResetSilencesAndTheNormalisationRampsUpFromZero)
{
    fx.rate = 200.0f;
    fx.overlap = 5.0f;
    fx.scan_speed = 0.0f; // grains start 30 ms back, inside what was recorded
    fx.set_sample_rate (sr);
    run (9600, 0.5f);
    EXPECT_GT (fx.active, 1);
    float peak = 0.0f;
    for (float v : l)
        peak = std::max (peak, std::abs (v));
    EXPECT_GT (peak, 0.1f);

    fx.reset();
    EXPECT_EQ (fx.active, 0);
    run (4800);
    for (size_t i = 0; i < l.size(); ++i)
        ASSERT_EQ (l[i] + r[i], 0.0f) << i;

    fx.reset();
    fx.countdown = 0;
    run (1, 0.5f, 1);
    EXPECT_EQ (fx.norm_ramp.countdown, 95) << "2 ms from 0";
    EXPECT_GT (fx.norm_ramp.target, 1.0f) << "the target for no grains yet";
}

TEST_F (GrainFxFixture, LongCallsSoundLikePiecesOf32)
{
    GrainFxImpl other;
    other.injected_draws = [] { return 0.3f; };
    fx.injected_draws = [] { return 0.3f; };
    for (auto* g : { &fx, &other })
    {
        g->rate = 300.0f;
        g->detune_st = 3.0f;
        g->set_sample_rate (sr);
    }
    juce::Random random (7);
    std::vector<float> a (5000), b (5000);
    for (auto& v : a)
        v = random.nextFloat() - 0.5f;
    b = a;
    std::vector<float> a2 = a, b2 = b;
    StereoBuffer whole (a.data(), a2.data(), 5000);
    fx.process (whole, whole, 5000);
    for (int at = 0; at < 5000; at += 32)
    {
        const int k = std::min (32, 5000 - at);
        StereoBuffer piece (b.data() + at, b2.data() + at, k);
        other.process (piece, piece, k);
    }
    EXPECT_EQ (a, b);
    EXPECT_EQ (a2, b2);
}

TEST_F (GrainFxFixture, ProcessingAllocatesNothing)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    GrainFx effect;
    effect.impl->rate = 500.0f;
    effect.impl->glitter = 0.5f;
    effect.impl->beat_bpm = 300.0f;
    effect.set_sample_rate (sr);
    StereoBuffer io (32);
    test::AllocationCounter counter;
    for (int k = 0; k < 2000; ++k)
    {
        io.left()[0] = k % 3 == 0 ? NAN : 0.25f;
        effect.process (io, io, 32);
        if (k % 500 == 0)
            effect.reset();
    }
    EXPECT_EQ (counter.allocations(), 0);
    EXPECT_EQ (counter.frees(), 0);
}

} // namespace
} // namespace tlvn
