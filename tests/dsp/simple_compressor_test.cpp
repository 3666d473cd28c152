#include "dsp/simple_compressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tlvn
{
namespace simple_compressor_test
{

constexpr double rate = 48000.0;

/** Runs a stereo signal (both channels the same) through the processor in blocks. */
std::vector<float> run (juce::dsp::ProcessorBase& p, const std::vector<float>& x, int block = 32)
{
    std::vector<float> l (x);
    std::vector<float> r (x);
    for (size_t start = 0; start < x.size(); start += (size_t) block)
    {
        const size_t n = std::min ((size_t) block, x.size() - start);
        float* channels[] { l.data() + start, r.data() + start };
        juce::dsp::AudioBlock<float> audio (channels, 2, n);
        p.process (juce::dsp::ProcessContextReplacing<float> (audio));
        for (size_t i = start; i < start + n; ++i)
            EXPECT_TRUE (l[i] == r[i] || (std::isnan (l[i]) && std::isnan (r[i]))) << i;
    }
    return l;
}

void prepare (juce::dsp::ProcessorBase& p, double sr = rate, int block = 32)
{
    p.prepare ({ sr, (juce::uint32) block, 2 });
}

TEST (SimpleLimiter, SettledGainFollowsTheKneeAndMakeup)
{
    struct Case
    {
        float level_db, gain_db;
    };
    const Case cases[] {
        { 6.0f, -0.999f * 6.0f - 0.2f },                      // the knee's top: slope × over
        { 12.0f, -0.999f * 12.0f - 0.2f },
        { 3.0f, -0.999f * 81.0f * 0.5f / 12.0f - 0.2f },       // inside the knee
        { -6.0f, -0.2f },                                      // the knee's foot: make-up only
        { -30.0f, -0.2f },
    };
    for (const auto& c : cases)
    {
        SimpleLimiter limiter;
        prepare (limiter);
        const float a = std::pow (10.0f, c.level_db / 20.0f);
        const auto y = run (limiter, std::vector<float> (9600, a));
        EXPECT_NEAR (20.0f * std::log10 (y.back() / a), c.gain_db, 0.001f) << c.level_db;
        EXPECT_NEAR (limiter.get_max_input_level(), c.level_db, 0.001f);
    }
}

TEST (SimpleCompressor, CombinedGainAtOrBelowMinusHundredDecibelsIsHardSilence)
{
    const std::pair<float, bool> cases[] { { -100.0f, true }, { -120.0f, true }, { -99.0f, false } };
    for (const auto& [makeup, silent] : cases)
    {
        SimpleCompressor comp;
        comp.makeup_gain = makeup;
        prepare (comp);
        const auto y = run (comp, std::vector<float> (1000, 0.01f));
        EXPECT_EQ (y.back() == 0.0f, silent) << makeup;
    }
}

TEST (SimpleLimiter, LookAheadFadesEachReductionInLinearlyBeforeTheDelayedPeak)
{
    SimpleLimiter limiter;
    prepare (limiter);
    // 5 ms taken in single precision is 239 samples at 48 kHz, the latency the plug-in reports.
    const int d = limiter.look_ahead_samples;
    ASSERT_EQ (d, (int) (48000.0 * 0.005f));
    ASSERT_EQ (d, 239);
    ASSERT_EQ (limiter.delay.delay_samples, d);

    // A quiet carrier (no reduction of its own) shows the gain; one loud sample triggers the
    // reduction. Audio comes out d samples late.
    const float carrier = 0.1f;
    const int peak_at = 1000;
    std::vector<float> x (3000, carrier);
    x[(size_t) peak_at] = 4.0f;
    const auto y = run (limiter, x);

    const float makeup = std::pow (10.0f, -0.2f / 20.0f);
    const float full = limiter.compute_gain_db (20.0f * std::log10 (4.0f));
    auto reduction_at = [&] (int t) {
        const float in = x[(size_t) (t - d)];
        return 20.0f * std::log10 (y[(size_t) t] / (in * makeup));
    };

    EXPECT_NEAR (reduction_at (peak_at - 1), 0.0f, 1e-4f);
    for (int j = 0; j <= d; ++j)
        ASSERT_NEAR (reduction_at (peak_at + j), full * (float) j / (float) d, 2e-3f) << j;
    // After the peak the reduction releases (10 ms) instead of fading.
    EXPECT_GT (reduction_at (peak_at + d + 1), full);
    EXPECT_LT (reduction_at (peak_at + d + 1), full * 0.8f);
}

TEST (SimpleCompressorDelay, DelaysEveryChannelByExactlyItsSamplesWhateverTheBlockSizes)
{
    SimpleCompressor::Delay delay;
    delay.delay_time = 0.001f;
    delay.prepare ({ 44100.0, 32, 2 });
    const int d = delay.delay_samples;
    ASSERT_EQ (d, 44);

    std::vector<float> l (500), r (500);
    for (size_t i = 0; i < l.size(); ++i)
    {
        l[i] = (float) i + 1.0f;
        r[i] = -(float) i - 1.0f;
    }
    const auto in_l = l;
    const auto in_r = r;
    const int sizes[] { 7, 32, 1, 13, 32, 32, 5 };
    size_t start = 0;
    for (int k = 0; start < l.size(); ++k)
    {
        const size_t n = std::min ((size_t) sizes[k % 7], l.size() - start);
        float* channels[] { l.data() + start, r.data() + start };
        juce::dsp::AudioBlock<float> block (channels, 2, n);
        delay.process (juce::dsp::ProcessContextReplacing<float> (block));
        start += n;
    }
    for (size_t i = 0; i < l.size(); ++i)
    {
        ASSERT_EQ (l[i], i < (size_t) d ? 0.0f : in_l[i - (size_t) d]) << i;
        ASSERT_EQ (r[i], i < (size_t) d ? 0.0f : in_r[i - (size_t) d]) << i;
    }

    // Reset empties the line; a bypassed context passes untouched.
    delay.reset();
    float a[4] { 1, 2, 3, 4 };
    float* one[] { a, a };
    juce::dsp::AudioBlock<float> block (one, 1, 4);
    juce::dsp::ProcessContextReplacing<float> bypassed (block);
    bypassed.isBypassed = true;
    delay.process (bypassed);
    EXPECT_EQ (a[3], 4.0f);
    delay.process (juce::dsp::ProcessContextReplacing<float> (block));
    EXPECT_EQ (a[3], 0.0f);
}

TEST (SimpleCompressor, MetersDescribeTheLastBlockOnly)
{
    SimpleCompressor comp; // threshold -10, ratio 2, attack 10 ms
    prepare (comp);
    float l[32];
    float r[32];
    std::fill (l, l + 32, 1.0f);
    std::fill (r, r + 32, 0.5f);
    float* channels[] { l, r };
    juce::dsp::AudioBlock<float> block (channels, 2, 32);
    comp.process (juce::dsp::ProcessContextReplacing<float> (block));
    EXPECT_NEAR (comp.get_max_input_level(), 0.0f, 1e-6f); // the louder channel
    const float deepest = comp.get_max_gain_reduction();
    EXPECT_LT (deepest, 0.0f);
    EXPECT_EQ (deepest, comp.get_gain_reduction()); // still deepening at the block's end

    std::fill (l, l + 32, 0.0f);
    std::fill (r, r + 32, 0.0f);
    comp.process (juce::dsp::ProcessContextReplacing<float> (block));
    EXPECT_EQ (comp.get_max_input_level(), -std::numeric_limits<float>::infinity());
    // Releasing: the block's deepest state is its first, already shallower than the last
    // block's and deeper than its own end.
    EXPECT_GT (comp.get_max_gain_reduction(), deepest);
    EXPECT_LT (comp.get_max_gain_reduction(), comp.get_gain_reduction());

    comp.reset();
    EXPECT_EQ (comp.get_gain_reduction(), 0.0f);
}

TEST (SimpleLimiter, LongBlocksMatchPreparedSizeBlocksAndBadSamplesDoNotPoisonIt)
{
    std::vector<float> x (400);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 3.0f * std::sin (0.05f * (float) i);

    SimpleLimiter a;
    SimpleLimiter b;
    prepare (a);
    prepare (b);
    EXPECT_EQ (run (a, x, 400), run (b, x, 32));

    // A not-a-number or infinite sample says nothing about level: once it has passed the
    // delay the limiter works as before.
    SimpleLimiter c;
    prepare (c);
    auto poisoned = x;
    poisoned[100] = std::numeric_limits<float>::quiet_NaN();
    poisoned[101] = std::numeric_limits<float>::infinity();
    const auto y = run (c, poisoned);
    EXPECT_TRUE (std::isfinite (c.get_gain_reduction()));
    for (size_t i = 102 + (size_t) c.look_ahead_samples + 50; i < y.size(); ++i)
        ASSERT_TRUE (std::isfinite (y[i])) << i;
    EXPECT_LT (std::abs (y.back()), 1.0f);
}

TEST (SimpleCompressor, DoesNothingBeforePrepare)
{
    SimpleLimiter limiter;
    const auto y = run (limiter, std::vector<float> (10, 2.0f));
    EXPECT_EQ (y.back(), 2.0f);
}

} // namespace
} // namespace tlvn
