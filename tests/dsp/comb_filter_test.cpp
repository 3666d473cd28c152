#include "dsp/comb_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <iostream>
#include <limits>
#include <sstream>
#include <vector>

namespace tlvn
{
namespace comb_filter_test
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
    EXPECT_EQ (comb.current_delay, comb.tuned_delay (100.0));

    comb.set_freq (200.0f);
    const double start = comb.current_delay;
    EXPECT_EQ (comb.target_delay, comb.tuned_delay (200.0));
    EXPECT_LT (comb.target_delay, start); // no jump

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
    EXPECT_EQ (samples, (int) std::ceil ((start - comb.target_delay) / 0.3 - 1e-9));
    EXPECT_EQ (comb.line.delay_int, (int) comb.target_delay);
    EXPECT_FLOAT_EQ (comb.line.delay_frac, (float) comb.target_delay - (float) comb.line.delay_int);
}

TEST (CombFilter, FrequenciesAreClampedToTheRangeTheLineHolds)
{
    struct Case
    {
        float set, kept;
    };
    for (const auto c : { Case { 0.0f, 25.0f }, Case { -100.0f, 25.0f }, Case { 1.0e9f, 10000.0f }, Case { 440.0f, 440.0f },
                          Case { std::numeric_limits<float>::infinity(), 10000.0f } })
    {
        CombFilter comb;
        comb.set_freq (c.set);
        EXPECT_EQ (comb.frequency, c.kept) << c.set;
        EXPECT_TRUE (std::isfinite (comb.target_delay)) << c.set;
        EXPECT_LT (comb.target_delay, (double) comb.line.size - 2.0) << c.set;
    }

    CombFilter comb;
    comb.set_freq (NAN);
    EXPECT_EQ (comb.frequency, 100.0f);
}

TEST (CombFilter, ThePhysicalLoopLeavesTheNetworkItsShareOfThePeriodAndRatesResizeTheLine)
{
    CombFilter classic;
    CombFilter comb;
    comb.physical = true;
    comb.set_freq (100.5f);
    comb.set_freq (100.0f);
    EXPECT_LT (comb.target_delay, classic.target_delay - 10.0);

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
        EXPECT_EQ (comb.target_delay, comb.tuned_delay (100.0)) << c.sr;
    }
}

TEST (CombFilter, ChangingTheModeOrALoopFilterRetunesTheLoop)
{
    CombFilter comb;
    comb.set_freq (440.0f);
    const double plain = comb.target_delay;

    // A one-pole-like low-pass delays the loop: the line gets shorter.
    comb.filter2_on = true;
    comb.filter2.b0 = 0.5f;
    comb.filter2.a1 = -0.5f;
    float x = 0.0f;
    comb.process (&x, 1);
    EXPECT_LT (comb.target_delay, plain - 0.5);

    comb.filter2.b0 = 0.3f;
    comb.filter2.a1 = -0.7f;
    const double lighter = comb.target_delay;
    comb.process (&x, 1);
    EXPECT_LT (comb.target_delay, lighter);

    comb.filter2_on = false;
    comb.physical = true;
    comb.process (&x, 1);
    EXPECT_EQ (comb.target_delay, comb.tuned_delay (440.0));
    EXPECT_LT (comb.target_delay, plain);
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

TEST (CombFilter, ClassicModeEchoesAnImpulseOnceAroundTheLoop)
{
    CombFilter comb;
    comb.set_fb (0.5f, true);

    std::vector<float> x (2048, 0.0f);
    x[0] = 1.0f;
    for (size_t i = 0; i < x.size(); i += 32)
        comb.process (x.data() + i, 32);

    // The taps sit one and two samples behind the whole delay; the echo is split between them by
    // the fraction, scaled by the loss compensation, and the next one by the shaped feedback.
    const auto first = (size_t) comb.line.delay_int + 1;
    for (size_t i = 0; i < first; ++i)
        ASSERT_EQ (x[i], 0.0f) << i;
    const float echo = x[first] + x[first + 1];
    EXPECT_NEAR (echo, 0.8125f, 0.01f);
    const float fb = std::pow (0.5f, 0.2f);
    float next = 0.0f;
    for (size_t i = 2 * first - 2; i <= 2 * first + 3; ++i)
        next += x[i];
    EXPECT_NEAR (next / echo, fb, 0.02);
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

/** The DFT of an impulse response at hz: the filter's response at that frequency. */
std::complex<double> response_at (const std::vector<float>& h, double hz, double sr)
{
    const std::complex<double> rotation = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * hz / sr);
    std::complex<double> phasor (1.0, 0.0);
    std::complex<double> sum (0.0, 0.0);
    for (size_t i = 0; i < h.size(); ++i)
    {
        sum += (double) h[i] * phasor;
        phasor *= rotation;
        if ((i & 1023) == 1023)
            phasor /= std::abs (phasor); // keeps the recurrence on the unit circle
    }
    return sum;
}

/** Where the comb resonates near `hz`, in cents from it: the frequency at which one trip round
    its loop (line, blockers, filters, network) turns the phase by whole turns, the frequency its
    mode rings at. The round trip is taken out of the comb's measured response: the comb is
    tuned, left to finish its glide, then rings from a small impulse (so the soft clip stays
    linear) until its response has died away; with feedback gain g the response is
    H = c·M / (1 − g·M) in classic mode (c the loss compensation) and M / (1 − M) in physical
    mode, M being the round trip. */
double resonance_cents (CombFilter& comb, double hz, double sr)
{
    comb.set_freq ((float) hz);
    std::vector<float> block (32, 0.0f);
    for (int i = 0; i < 200000 && comb.current_delay != comb.target_delay; i += 32)
        comb.process (block.data(), 32);

    const int period = (int) std::ceil (sr / hz);
    std::vector<float> h;
    float tail_peak = 1.0f;
    while (h.size() < 4000000 && (h.size() < (size_t) period * 4 || tail_peak > 1e-12f))
    {
        std::fill (block.begin(), block.end(), 0.0f);
        if (h.empty())
            block[0] = 0.01f;
        comb.process (block.data(), 32);
        h.insert (h.end(), block.begin(), block.end());
        tail_peak = 0.0f;
        for (size_t i = h.size() > (size_t) period ? h.size() - (size_t) period : 0; i < h.size(); ++i)
            tail_peak = std::max (tail_peak, std::abs (h[i]));
    }

    const double g = comb.physical ? 1.0 : (double) comb.fb_ramp.current;
    const double c = comb.physical ? 1.0 : (double) comb.comp_ramp.current;
    const auto round_trip_phase = [&] (double cents) {
        const auto response = response_at (h, hz * std::exp2 (cents / 1200.0), sr) / 0.01 / c;
        return std::arg (response / (1.0 + g * response));
    };

    // The sign change of the phase (not its wrap at half a turn) nearest to the set frequency,
    // then bisection.
    double best = 1.0e9;
    double previous = round_trip_phase (-150.0);
    for (double cents = -149.0; cents <= 150.0; cents += 1.0)
    {
        const double phase = round_trip_phase (cents);
        if ((previous > 0.0) != (phase > 0.0) && std::abs (phase - previous) < 2.0)
        {
            double lo = cents - 1.0;
            double hi = cents;
            const bool rising = phase > previous;
            while (hi - lo > 0.01)
            {
                const double mid = 0.5 * (lo + hi);
                ((round_trip_phase (mid) > 0.0) == rising ? hi : lo) = mid;
            }
            if (std::abs (0.5 * (lo + hi)) < std::abs (best))
                best = 0.5 * (lo + hi);
        }
        previous = phase;
    }
    return best;
}

TEST (CombFilterTuning, BothModesResonateAtTheSetFrequencyAtEveryRate)
{
    const double notes[] { 25.0, 55.0, 110.0, 261.63, 440.0, 1000.0, 2000.0, 4000.0, 8000.0, 10000.0 };
    for (const bool physical : { false, true })
    {
        for (const double sr : { 44100.0, 48000.0, 96000.0 })
        {
            CombFilter comb;
            comb.physical = physical;
            comb.loop_gain = 0.91f;
            comb.set_sample_rate (sr);
            // Positive feedback in classic mode; in physical mode the setting that turns the
            // fed-back phase by nothing.
            comb.set_fb (0.5f, true);

            std::ostringstream figures;
            double worst = 0.0;
            for (const double hz : notes)
            {
                const double cents = resonance_cents (comb, hz, sr);
                figures << " " << hz << ":" << std::round (cents * 10.0) / 10.0;
                if (std::abs (cents) > std::abs (worst))
                    worst = cents;
                EXPECT_LT (std::abs (cents), 5.0) << (physical ? "physical" : "classic") << " at " << sr << " Hz, " << hz << " Hz";
            }
            std::cout << (physical ? "physical" : "classic") << " at " << sr << " Hz, cents off (Hz:cents):" << figures.str() << "\n";
        }
    }
}

} // namespace
} // namespace tlvn
