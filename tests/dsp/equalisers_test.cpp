// The channel equaliser and the one-knob equaliser: identity, chunking, clamps and the warmth boost.

#include "dsp/equalisers.h"
#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tlvn
{
namespace equalisers_test
{

std::vector<float> noise (int n, int seed)
{
    juce::Random random (seed);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = random.nextFloat() * 2.0f - 1.0f;
    return x;
}

bool same_coefficients (const Biquad& a, const Biquad& b)
{
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

TEST (EqCoefficients, FrequenciesBelow2HzAndGainsBelowMinus100DbAreClamped)
{
    Biquad a, b;
    for (auto design : { &EqCoefficients::bell, &EqCoefficients::low_shelf, &EqCoefficients::high_shelf })
    {
        design (a, 0.5, 6.0, 0.2, 48000.0);
        design (b, 2.0, 6.0, 0.2, 48000.0);
        EXPECT_TRUE (same_coefficients (a, b));
        design (a, 1000.0, -100.0, 0.2, 48000.0);
        design (b, 1000.0, -300.0, 0.2, 48000.0);
        EXPECT_TRUE (same_coefficients (a, b));
        EXPECT_TRUE (std::isfinite (a.b0) && std::isfinite (a.a1) && std::isfinite (a.a2));
    }
}

TEST (ChannelEQ, AllBandsOffIsIdentity)
{
    ChannelEQ eq;
    eq.set_sample_rate (48000.0);
    auto l = noise (1000, 1), r = noise (1000, 2);
    auto ol = l, orr = r;
    StereoBuffer io (ol.data(), orr.data(), 1000);
    eq.process (io, io, 1000);
    EXPECT_EQ (ol, l);
    EXPECT_EQ (orr, r);
}

TEST (ChannelEQ, TheFirstPieceJumpsLaterChangesGlideOncePer32Samples)
{
    auto make = [] {
        auto e = std::make_unique<ChannelEQ>();
        e->bell1_on = e->ls_on = e->hs_on = e->hp_on = 1.0f;
        e->bell1_db = 12.0f;
        e->set_sample_rate (48000.0);
        return e;
    };
    auto a = make(), b = make();
    auto l = noise (200, 3), r = noise (200, 4);
    std::vector<float> l2 (l.begin(), l.begin() + 32), r2 (r.begin(), r.begin() + 32);
    StereoBuffer first (l.data(), r.data(), 32);
    a->process (first, first, 32);
    EXPECT_EQ (a->bell1_db_ramp.current, 12.0f) << "no glide from the defaults";
    StereoBuffer first_b (l2.data(), r2.data(), 32);
    b->process (first_b, first_b, 32);

    a->bell1_db = b->bell1_db = -6.0f;
    a->ls_hz = b->ls_hz = 400.0f;
    auto la = noise (70, 5), ra = noise (70, 6);
    auto lb = la, rb = ra;
    StereoBuffer whole (la.data(), ra.data(), 70);
    a->process (whole, whole, 70);
    for (const auto& [start, len] : { std::pair { 0, 32 }, std::pair { 32, 32 }, std::pair { 64, 6 } })
    {
        StereoBuffer piece (lb.data() + start, rb.data() + start, len);
        b->process (piece, piece, len);
    }
    EXPECT_EQ (la, lb);
    EXPECT_EQ (ra, rb);
    EXPECT_EQ (a->bell1_db_ramp.countdown, LinearRamp::length_for (0.01f, 48000.0) - 70);
}

TEST (SmartEQ, ZeroAmountsAreBitExactAndTwinsMatch)
{
    SmartEQ a, b;
    for (auto* e : { &a, &b })
    {
        e->set_sample_rate (44100.0);
        e->set_params (0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    }
    const auto x = noise (4096, 7);
    auto y = x;
    a.process (y.data(), (int) y.size());
    EXPECT_EQ (y, x);

    auto y1 = x, y2 = x;
    a.set_params (0.3f, 0.7f, 1.0f, 0.2f, 0.9f);
    b.set_params (0.3f, 0.7f, 1.0f, 0.2f, 0.9f);
    b.process (y2.data(), 4096); // b has not run before: the same filters from silence
    SmartEQ c;
    c.set_sample_rate (44100.0);
    c.set_params (0.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    c.set_params (0.3f, 0.7f, 1.0f, 0.2f, 0.9f);
    c.process (y1.data(), 4096);
    EXPECT_EQ (y1, y2);
}

TEST (SmartEQ, WarmthOneRaisesA150HzSineBy6Db)
{
    SmartEQ e;
    e.set_sample_rate (48000.0);
    e.set_params (0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    const int n = 48000;
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = 0.25f * std::sin (2.0f * juce::MathConstants<float>::pi * 150.0f * (float) i / 48000.0f);
    auto y = x;
    e.process (y.data(), n);
    double in = 0.0, out = 0.0;
    for (int i = n / 2; i < n; ++i)
    {
        in += (double) x[(size_t) i] * x[(size_t) i];
        out += (double) y[(size_t) i] * y[(size_t) i];
    }
    EXPECT_NEAR (10.0 * std::log10 (out / in), 6.0, 0.1);
}

TEST (Equalisers, ProcessingAllocatesNothing)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    ChannelEQ eq;
    eq.hp_on = eq.ls_on = eq.bell1_on = eq.bell2_on = eq.hs_on = 1.0f;
    eq.set_sample_rate (48000.0);
    SmartEQ smart;
    smart.set_sample_rate (48000.0);
    StereoBuffer io (32);
    test::AllocationCounter counter;
    for (int k = 0; k < 10; ++k)
    {
        eq.bell1_db = (float) k;
        eq.process (io, io, 32);
        smart.set_params (0.1f * (float) k, 0.5f, 0.5f, 0.5f, 0.5f);
        smart.process (io.left(), 32);
    }
    EXPECT_EQ (counter.allocations(), 0);
}

} // namespace
} // namespace tlvn
