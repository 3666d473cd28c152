#include "dsp/compressors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace tlvn
{
namespace compressors_test
{

constexpr double rate = 48000.0;

float db_to_amp (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

float amp_to_db (float a)
{
    return 20.0f * std::log10 (a);
}

/** Feeds a steady level (DC, both channels) long enough to settle (the upward law's time
    constant is 0.4 s) and returns the gain of the last sample in dB. */
float settled_gain_db (SingleBandCompressor& c, float level_db, bool upward)
{
    const float x = db_to_amp (level_db);
    float l[32];
    float r[32];
    const int blocks = upward ? 12000 : 3000;
    for (int block = 0; block < blocks; ++block)
    {
        std::fill (l, l + 32, x);
        std::fill (r, r + 32, x);
        if (upward)
            c.upwards_compression (l, r, 32);
        else
            c.downward_compression (l, r, 32);
    }
    EXPECT_EQ (l[31], r[31]) << "one gain for both channels";
    return amp_to_db (l[31] / x);
}

TEST (SingleBandCompressor, SettledGainFollowsTheLawOfTheAmountsSign)
{
    struct Case
    {
        bool upward;
        float amount, level_db, gain_db;
    };
    const Case cases[] {
        // downward: threshold amount × -60, knee 10, ratio 2, make-up max(0, -2 - T/2)
        { false, 1.0f, -40.0f, -10.0f + 28.0f }, // 20 dB over -60
        { false, 1.0f, -65.0f, 28.0f },          // below the knee: make-up only
        { false, 1.0f, -60.0f, -0.625f + 28.0f }, // the knee's centre: -0.5 × 5² / 20
        { false, 1.0f, -57.0f, -1.6f + 28.0f },  // inside the knee: -0.5 × 8² / 20
        { false, 0.5f, -20.0f, -5.0f + 13.0f },  // threshold -30
        { false, 0.0f, -6.0f, 0.0f },            // threshold 0 dB and no make-up
        { false, 0.0f, 6.0f, -3.0f },
        { false, 0.02f, 6.0f, -3.6f },           // threshold -1.2: make-up max(0, -1.4) = 0
        // upward: threshold -120 × (1 + amount), slope 0.95
        { true, -0.5f, -80.0f, 19.0f },          // 20 dB below -60
        { true, -0.5f, -50.0f, 0.0f },           // above the threshold
        { true, -0.5f, -62.0f, 2.3275f },        // inside the knee: 0.95 × 7² / 20
        { true, -1.0f, -20.0f, 19.0f },          // threshold 0 dB
    };
    for (const auto& c : cases)
    {
        SingleBandCompressor comp;
        comp.sample_rate = rate;
        comp.amount = c.amount;
        // In single precision the upward law's slow smoothing stalls a few hundredths of a dB
        // short of its target.
        EXPECT_NEAR (settled_gain_db (comp, c.level_db, c.upward), c.gain_db, c.upward ? 0.05f : 0.01f)
            << (c.upward ? "upward" : "downward") << " amount " << c.amount << " level " << c.level_db;
    }
}

TEST (SingleBandCompressor, MoreThanFiveHundredSilentSamplesRestartTheBoostFromZero)
{
    // During silence the upward law keeps lifting; a signal after a real pause must not start
    // with that lift, while a short gap keeps it.
    for (const int silent : { 500, 501 })
    {
        SingleBandCompressor comp;
        comp.sample_rate = rate;
        comp.amount = -0.5f;
        std::vector<float> l ((size_t) silent + 1, 0.0f);
        std::vector<float> r ((size_t) silent + 1, 0.0f);
        l.back() = r.back() = db_to_amp (-80.0f);
        comp.upwards_compression (l.data(), r.data(), silent + 1);

        const float first_gain_db = amp_to_db (l.back() / db_to_amp (-80.0f));
        if (silent > 500)
            EXPECT_LT (first_gain_db, 0.01f) << silent;
        else
            EXPECT_GT (first_gain_db, 1.0f) << silent;
        EXPECT_EQ (comp.silence_count, 0);
    }
}

TEST (SingleBandCompressor, DoesNothingWithoutASampleRate)
{
    SingleBandCompressor comp;
    comp.amount = 1.0f;
    float l[4] { 0.1f, 0.2f, 0.3f, 0.4f };
    float r[4] { 0.1f, 0.2f, 0.3f, 0.4f };
    comp.downward_compression (l, r, 4);
    comp.upwards_compression (l, r, 4);
    EXPECT_EQ (l[3], 0.4f);
    EXPECT_EQ (comp.gain_db, 0.0f);
}

TEST (SingleBandCompressor, ABadSampleDoesNotPoisonEitherLaw)
{
    for (const bool upward : { false, true })
    {
        SingleBandCompressor comp;
        comp.sample_rate = rate;
        comp.amount = upward ? -0.5f : 1.0f;
        float l[4] { 0.1f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.1f };
        float r[4] { 0.1f, 0.1f, 0.1f, 0.1f };
        if (upward)
            comp.upwards_compression (l, r, 4);
        else
            comp.downward_compression (l, r, 4);
        EXPECT_TRUE (std::isfinite (comp.gain_db)) << upward;
        EXPECT_TRUE (std::isfinite (l[3])) << upward;
    }
}

TEST (SingleBandCompressor, ClipCurveIsASineReachingOneAtTwoThirds)
{
    const std::pair<float, float> cases[] {
        { 0.7f, 1.0f }, { 0.5f, 0.9238795f }, { -0.5f, -0.9238795f }, { 2.0f / 3.0f, 1.0f },
        { -0.7f, -1.0f }, { 0.0f, 0.0f }, { 0.1f, 0.2334454f },
    };
    for (const auto& [x, y] : cases)
        EXPECT_NEAR (SingleBandCompressor::clip (x), y, 1e-6f) << x;
}

/** Level in dB of a sine after the compressor has settled, measured over its last 4800 samples. */
struct ToneResult
{
    float in_db;
    float out_db;
};

ToneResult run_tone (MultiBandCompressor& mbc, float hz, float peak_db, int blocks = 4000)
{
    const float a = db_to_amp (peak_db);
    double in_sum = 0.0;
    double out_sum = 0.0;
    float l[32];
    float r[32];
    int t = 0;
    for (int b = 0; b < blocks; ++b)
    {
        float x[32];
        for (int i = 0; i < 32; ++i, ++t)
            x[i] = l[i] = r[i] = a * (float) std::sin (2.0 * M_PI * hz * t / rate);
        mbc.process (l, r, 32);
        if (b >= blocks - 150)
            for (int i = 0; i < 32; ++i)
            {
                in_sum += (double) x[i] * x[i];
                out_sum += (double) l[i] * l[i];
            }
    }
    return { (float) (10.0 * std::log10 (in_sum)), (float) (10.0 * std::log10 (out_sum)) };
}

TEST (MultiBandCompressor, NeutralBandsSumBackToTheInputLevelAtEveryFrequency)
{
    // Amount 0 on quiet bands changes nothing, so what is left is the crossovers: their three
    // bands add up to nearly an all-pass (the second split shifts the phase of the upper bands
    // against the low band by a little, most near the lower crossover).
    for (const float hz : { 60.0f, 400.0f, 1000.0f, 1500.0f, 4000.0f, 12000.0f })
    {
        MultiBandCompressor mbc;
        mbc.use_low = mbc.use_high = true;
        mbc.clip_sum = false;
        mbc.set_sample_rate (rate);
        const auto res = run_tone (mbc, hz, -12.0f);
        EXPECT_NEAR (res.out_db, res.in_db, 0.2f) << hz << " Hz";
    }
}

TEST (MultiBandCompressor, EachBandCompressesOnlyItsRangeWithTheLawItsSignSelects)
{
    struct Case
    {
        const char* what;
        bool use_low, use_high;
        float low, mid, high;
        float hz, peak_db;
        float min_change_db, max_change_db;
    };
    const Case cases[] {
        { "low band downward lifts a low tone by its make-up", true, false, 1.0f, 0.0f, 0.0f, 100.0f, -40.0f, 10.0f, 30.0f },
        { "low band leaves a high tone alone", true, false, 1.0f, 0.0f, 0.0f, 6000.0f, -40.0f, -0.1f, 0.1f },
        { "without the low band the mid band has the low tone", false, false, 1.0f, 0.0f, 0.0f, 100.0f, -40.0f, -0.1f, 0.1f },
        { "high band upward lifts a quiet high tone", false, true, 0.0f, 0.0f, -0.5f, 10000.0f, -80.0f, 10.0f, 35.0f },
        { "high band leaves a low tone alone", false, true, 0.0f, 0.0f, -0.5f, 150.0f, -6.0f, -0.1f, 0.1f },
        { "mid band upward on the whole signal", false, false, 0.0f, -0.5f, 0.0f, 100.0f, -80.0f, 10.0f, 35.0f },
        { "mid band downward at amount 0 pulls a loud tone down", true, true, 0.0f, 0.0f, 0.0f, 1500.0f, 6.0f, -4.0f, -0.5f },
    };
    for (const auto& c : cases)
    {
        MultiBandCompressor mbc;
        mbc.use_low = c.use_low;
        mbc.use_high = c.use_high;
        mbc.low_amount = c.low;
        mbc.mid_amount = c.mid;
        mbc.high_amount = c.high;
        mbc.clip_sum = false;
        mbc.set_sample_rate (rate);
        const auto res = run_tone (mbc, c.hz, c.peak_db);
        const float change = res.out_db - res.in_db;
        EXPECT_GE (change, c.min_change_db) << c.what;
        EXPECT_LE (change, c.max_change_db) << c.what;
    }
}

TEST (MultiBandCompressor, SumClipAndBandClipLimitToOne)
{
    MultiBandCompressor mbc;
    mbc.set_sample_rate (rate);
    float l[3] { 0.5f, 2.0f, -3.0f };
    float r[3] { 0.1f, 0.0f, 0.0f };
    mbc.process (l, r, 3);
    EXPECT_NEAR (l[0], 0.9238795f, 1e-4f); // amount 0 at -6 dB leaves the level, the clip shapes it
    EXPECT_EQ (l[1], 1.0f);
    EXPECT_EQ (l[2], -1.0f);

    MultiBandCompressor banded;
    banded.clip_sum = false;
    banded.mid_band.clip_on = true;
    banded.set_sample_rate (rate);
    float bl[1] { 5.0f };
    float br[1] { 5.0f };
    banded.process (bl, br, 1);
    EXPECT_LE (std::abs (bl[0]), 1.0f);
}

TEST (MultiBandCompressor, ResetAudioClearsFiltersAndGainsButNotTheSilenceCount)
{
    MultiBandCompressor mbc;
    mbc.use_low = mbc.use_high = true;
    mbc.low_amount = -0.5f;
    mbc.mid_amount = 0.8f;
    mbc.high_amount = 0.5f;
    mbc.set_sample_rate (rate);
    run_tone (mbc, 300.0f, -20.0f, 50);
    mbc.low_band.silence_count = 42;

    mbc.reset_audio();
    EXPECT_EQ (mbc.low_band.gain_db, 0.0f);
    EXPECT_EQ (mbc.mid_band.gain_db, 0.0f);
    EXPECT_EQ (mbc.high_band.gain_db, 0.0f);
    EXPECT_EQ (mbc.low_band.silence_count, 42);

    // Cleared crossovers: silence in, exact silence out (no ringing of the old tone).
    float l[32] {};
    float r[32] {};
    mbc.process (l, r, 32);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (l[i], 0.0f) << i;
}

TEST (MultiBandCompressor, LongCallsMatchThirtyTwoSampleChunksAndUnpreparedPassesThrough)
{
    auto make = [] {
        auto m = std::make_unique<MultiBandCompressor>();
        m->use_low = m->use_high = true;
        m->low_amount = 0.7f;
        m->mid_amount = -0.3f;
        m->high_amount = 0.4f;
        m->set_sample_rate (rate);
        return m;
    };
    auto one = make();
    auto chunked = make();
    std::vector<float> a (100), b (100), c (100), d (100);
    for (int i = 0; i < 100; ++i)
        a[(size_t) i] = b[(size_t) i] = c[(size_t) i] = d[(size_t) i] = 0.3f * std::sin (0.07f * (float) i);
    one->process (a.data(), b.data(), 100);
    for (int start = 0; start < 100; start += 32)
        chunked->process (c.data() + start, d.data() + start, std::min (32, 100 - start));
    EXPECT_EQ (a, c);

    MultiBandCompressor unprepared;
    float l[2] { 0.9f, -0.9f };
    float r[2] { 0.9f, -0.9f };
    unprepared.process (l, r, 2);
    EXPECT_EQ (l[0], 0.9f);
}

} // namespace
} // namespace tlvn
