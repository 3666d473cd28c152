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
    // The seed makes the noise repeatable: equal seeds give equal signals, and the tests use
    // different ones where the sides should differ. nextFloat() lies in 0 to 1 without 1, so the
    // samples lie in -1 to 1 without 1.
    juce::Random random (seed);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = random.nextFloat() * 2.0f - 1.0f;
    return x;
}

bool same_coefficients (const Biquad& a, const Biquad& b)
{
    // Compared exactly, since clamped inputs must lead to the very same calculation. A NaN equals
    // nothing, so a NaN coefficient makes this false as well.
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

TEST (EqCoefficients, FrequenciesBelow2HzAndGainsBelowMinus100DbAreClamped)
{
    Biquad a, b;
    // The three designs share one signature, so one loop over function pointers covers them. The
    // first pair differs only in frequency (0.5 against 2 Hz), the second only in gain (-100
    // against -300 dB).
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
    // Copies are processed in place, and the originals stay as the reference.
    auto ol = l, orr = r;
    StereoBuffer io (ol.data(), orr.data(), 1000);
    eq.process (io, io, 1000);
    EXPECT_EQ (ol, l);
    EXPECT_EQ (orr, r);
}

TEST (ChannelEQ, TheFirstPieceJumpsLaterChangesGlideOncePer32Samples)
{
    // Builds two equalisers in the same state, one to be run in a whole block and one in pieces.
    auto make = [] {
        auto e = std::make_unique<ChannelEQ>();
        e->bell1_on = e->ls_on = e->hs_on = e->hp_on = 1.0f;
        e->bell1_db = 12.0f;
        e->set_sample_rate (48000.0);
        return e;
    };
    auto a = make(), b = make();
    auto l = noise (200, 3), r = noise (200, 4);
    // Copied before the first equaliser overwrites its input, so both start from the same 32
    // samples and end up with the same filter memories.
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
    // The pieces end where a block of 70 is divided inside, at 32 and 64, so the coefficients
    // change at the same samples in both runs. A cut elsewhere, say at 20, would not be comparable
    // in this way.
    for (const auto& [start, len] : { std::pair { 0, 32 }, std::pair { 32, 32 }, std::pair { 64, 6 } })
    {
        StereoBuffer piece (lb.data() + start, rb.data() + start, len);
        b->process (piece, piece, len);
    }
    EXPECT_EQ (la, lb);
    EXPECT_EQ (ra, rb);
    // The ramp counts the samples actually processed: 70, not the 96 of three full steps of 32.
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
    // A new instance given the same calls as b, while another one has already processed sound.
    // Equal outputs show that the result depends on an instance's own calls alone and that nothing
    // is shared between them.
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
    // Only the second half is measured, after the filter has settled. Its 0.5 s hold 75 whole
    // periods of 150 Hz, so no partial period skews the energies.
    for (int i = n / 2; i < n; ++i)
    {
        in += (double) x[(size_t) i] * x[(size_t) i];
        out += (double) y[(size_t) i] * y[(size_t) i];
    }
    // The ratio is one of energies, hence 10 log10: 6 dB is about 4 times the energy, or twice the
    // amplitude.
    EXPECT_NEAR (10.0 * std::log10 (out / in), 6.0, 0.1);
}

/** The rates a host may run at, from telephone-quality 8 kHz to 384 kHz. */
constexpr double host_rates[] { 8000.0,  11025.0, 16000.0,  22050.0,  32000.0,  44100.0, 48000.0,
                                88200.0, 96000.0, 176400.0, 192000.0, 352800.0, 384000.0 };

/** One second of a 0.3 sine at 220 Hz. */
std::vector<float> sine_second (double sr)
{
    std::vector<float> x ((size_t) sr);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = 0.3f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * (double) i / sr);
    return x;
}

/** Peak of the whole signal and RMS of its last 0.1 s; fails when anything is not finite. */
struct Level
{
    float peak = 0.0f;
    double tail_rms = 0.0;
};

Level level_of (const std::vector<float>& y, double sr)
{
    Level level;
    // The last 0.1 s hold 22 whole periods of the 220 Hz sine, 800 samples at 8 kHz. The signal
    // must be longer than this, since the unsigned subtraction would wrap round.
    const size_t tail = y.size() - (size_t) (0.1 * sr);
    double e = 0.0;
    for (size_t i = 0; i < y.size(); ++i)
    {
        // Checked sample by sample because std::max below would pass over a NaN. The index in the
        // message shows where the signal broke down.
        EXPECT_TRUE (std::isfinite (y[i])) << i;
        level.peak = std::max (level.peak, std::abs (y[i]));
        if (i >= tail)
            e += (double) y[i] * y[i];
    }
    level.tail_rms = std::sqrt (e / (double) (y.size() - tail));
    return level;
}

TEST (Equalisers, EveryDesignStaysBoundedAndAudibleAtEveryHostRate)
{
    // The fixed stages lie at up to 12 kHz and the channel bands may sit at 20 kHz: at low rates
    // both are above half the rate.
    struct Smart
    {
        const char* what;
        // In the order of the arguments of set_params().
        float amounts[5];
    };
    const Smart smart_cases[] { { "block defaults", { 0.5f, 0.4f, 0.7f, 0.2f, 0.6f } },
                                { "all amounts 1", { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f } },
                                { "air and presence only", { 0.0f, 0.0f, 0.0f, 1.0f, 1.0f } } };
    struct Band
    {
        const char* what;
        // Pointers to members let one loop set any band. The high-pass has no gain, so its db is
        // null and has to be tested before use.
        float ChannelEQ::*on;
        float ChannelEQ::*hz;
        float ChannelEQ::*db;
    };
    const Band bands[] { { "high-pass", &ChannelEQ::hp_on, &ChannelEQ::hp_hz, nullptr },
                         { "low shelf", &ChannelEQ::ls_on, &ChannelEQ::ls_hz, &ChannelEQ::ls_db },
                         { "bell 1", &ChannelEQ::bell1_on, &ChannelEQ::bell1_hz, &ChannelEQ::bell1_db },
                         { "bell 2", &ChannelEQ::bell2_on, &ChannelEQ::bell2_hz, &ChannelEQ::bell2_db },
                         { "high shelf", &ChannelEQ::hs_on, &ChannelEQ::hs_hz, &ChannelEQ::hs_db } };

    for (const double sr : host_rates)
    {
        const auto x = sine_second (sr);
        for (const auto& c : smart_cases)
        {
            SmartEQ e;
            e.set_sample_rate (sr);
            e.set_params (c.amounts[0], c.amounts[1], c.amounts[2], c.amounts[3], c.amounts[4]);
            auto y = x;
            // At 8 kHz the 8000 samples make 31 blocks of 256 and a last one of 64.
            for (size_t at = 0; at < y.size(); at += 256)
                e.process (y.data() + at, (int) std::min<size_t> (256, y.size() - at));
            const auto level = level_of (y, sr);
            // Every boost together lifts the sine by less than 4 (12 dB); a dead output is wrong too.
            EXPECT_LT (level.peak, 4.0f * 0.3f) << c.what << " at " << sr << " Hz";
            // The dry sine has an RMS of 0.3 / sqrt (2) = 0.21, so 0.05 allows a loss of about 12
            // dB but catches an output that has died away.
            EXPECT_GT (level.tail_rms, 0.05) << c.what << " at " << sr << " Hz";
        }

        for (const auto& band : bands)
        {
            ChannelEQ eq;
            eq.*band.on = 1.0f;
            // At 20 kHz the bands with a gain lie above half the rate for the hosts below 40 kHz.
            // The high-pass stays at 20 Hz: at 20 kHz it would rightly remove the 220 Hz sine, and
            // the audibility check would fail.
            eq.*band.hz = band.db != nullptr ? 20000.0f : 20.0f;
            if (band.db != nullptr)
                eq.*band.db = 12.0f;
            eq.set_sample_rate (sr);
            auto l = x, r = x;
            for (size_t at = 0; at < l.size(); at += 256)
            {
                const int n = (int) std::min<size_t> (256, l.size() - at);
                StereoBuffer io (l.data() + at, r.data() + at, n);
                eq.process (io, io, n);
            }
            const auto level = level_of (l, sr);
            // The limit is 1.8. The boost alone takes 0.3 to 1.19, and the factor of 1.5 leaves
            // room for the onset of the sine.
            EXPECT_LT (level.peak, 4.0f * 0.3f * 1.5f) << band.what << " at " << sr << " Hz"; // +12 dB at most
            EXPECT_GT (level.tail_rms, 0.05) << band.what << " at " << sr << " Hz";
        }
    }
}

TEST (Equalisers, ANewRateOrAMemoryBeyondOneMillionClearsTheMemories)
{
    const auto silence_after = [] (auto& eq, auto&& process, double sr) {
        std::vector<float> y (4096, 0.0f);
        for (size_t at = 0; at < y.size(); at += 32)
            process (eq, y.data() + at, 32);
        float p = 0.0f;
        // The first 2 ms are left out, 44 samples at 22050 Hz and 384 at 192 kHz. After that the
        // output must be exactly zero, so a filter still ringing down fails however quiet it is.
        for (size_t i = (size_t) (0.002 * sr); i < y.size(); ++i)
            p = std::max (p, std::abs (y[i]));
        return p;
    };
    const auto smart = [] (SmartEQ& e, float* x, int n) { e.process (x, n); };
    // Gives the stereo equaliser the same call shape as the mono one. The right side is a
    // throwaway copy; the left alone is judged.
    const auto channel = [] (ChannelEQ& e, float* x, int n) {
        std::vector<float> right (x, x + n);
        StereoBuffer io (x, right.data(), n);
        e.process (io, io, n);
    };

    struct Case
    {
        const char* what;
        float state;
        double next_rate;
    };
    // The two cases separate the two reasons for clearing. 5e5 is under the bound of one million,
    // so only the change of rate can clear it; 2e6 is over it and has to go although the rate
    // stays the same.
    for (const auto& c : { Case { "a huge finite memory, then a new rate", 5.0e5f, 192000.0 },
                           Case { "a memory beyond the bound at the same rate", 2.0e6f, 22050.0 } })
    {
        SmartEQ s;
        s.set_sample_rate (22050.0);
        s.set_params (1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
        for (auto* b : { &s.unrumble1, &s.unrumble2, &s.unmud1, &s.unmud2, &s.warmth, &s.presence, &s.air })
            b->s1 = b->s2 = c.state;
        // The step under test: it comes after the memories have been filled, and must empty them
        // before any sound is processed.
        s.set_sample_rate (c.next_rate);
        EXPECT_EQ (silence_after (s, smart, c.next_rate), 0.0f) << "SmartEQ, " << c.what;

        ChannelEQ e;
        e.hp_on = e.ls_on = e.bell1_on = e.bell2_on = e.hs_on = 1.0f;
        e.set_sample_rate (22050.0);
        for (auto* band : { &e.hp, &e.ls, &e.bell1, &e.bell2, &e.hs })
            for (auto& b : *band)
                b.s1 = b.s2 = c.state;
        e.set_sample_rate (c.next_rate);
        EXPECT_EQ (silence_after (e, channel, c.next_rate), 0.0f) << "ChannelEQ, " << c.what;
    }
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
    // Created after the equalisers and the buffer, so that only the processing loop is counted and
    // not their set-up.
    test::AllocationCounter counter;
    for (int k = 0; k < 10; ++k)
    {
        // A new gain on each pass makes the band recalculate its coefficients, so that path is
        // covered too and not just the steady filtering.
        eq.bell1_db = (float) k;
        eq.process (io, io, 32);
        smart.set_params (0.1f * (float) k, 0.5f, 0.5f, 0.5f, 0.5f);
        smart.process (io.left(), 32);
    }
    EXPECT_EQ (counter.allocations(), 0);
}

} // namespace
} // namespace tlvn
