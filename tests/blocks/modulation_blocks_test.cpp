// The voice modulation blocks (FM, AM, ring and orbit): each one's law against the shared parts
// it is built from (DC blocker, two-sample sum, flushed high-pass, allpass pair), the
// modulators' frequencies as tables, what a note start and a reset do and do not restart, long
// runs, bad pitches and extreme settings, real instrument notes, no allocation on the audio
// thread, and every block in the robustness table.

#include "support/allocation_counter.h"
#include "support/block_robustness.h"
#include "support/modulation_blocks_def.h"
#include "support/processor_robustness.h"
#include "support/real_notes.h"
#include "support/signal_measures.h"
#include "support/test_blocks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <vector>

namespace tlvn
{
namespace modulation_blocks_test
{

constexpr double two_pi = 6.283185307179586;

/** A strip holding the four modulation blocks, its chain at 48 kHz; with another `rate`, a
    second chain of the strip at that rate (none when 0) takes its place. */
struct ModBlocksFixture : test::StripFixture
{
    explicit ModBlocksFixture (double rate = 48000.0)
        : StripFixture (test::make_modulation_blocks_def())
    {
        if (rate == 48000.0)
            return;
        chain = def->create_block_chain (*strip, nullptr, &block_model);
        if (rate > 0.0)
            chain->set_sample_rate (rate);
    }

    FMBlock& fm (int k = 1) const { return block<FMBlock> ("CarrierMod_" + juce::String (k)); }
    AMBlock& am (int k = 1) const { return block<AMBlock> ("AmpMod_" + juce::String (k)); }
    RMBlock& rm (int k = 1) const { return block<RMBlock> ("RingMod_" + juce::String (k)); }
    OrbModBlock& orbit (int k = 1) const { return block<OrbModBlock> ("OrbMod_" + juce::String (k)); }

    /** A parameter of an instance ("AmpMod_1", "Ratio") to a value in its range. */
    void set (const juce::String& iid, const juce::String& name, float value) const
    {
        auto p = param ("fil_" + iid + "_" + name);
        ASSERT_NE (p, nullptr) << name;
        p->value->set_value_01_wo_um (p->value->convert_to_01 (value));
    }
};

using test::run_block;

std::vector<float> sine (double hz, int n, float level = 0.5f, double sr = 48000.0)
{
    std::vector<float> x ((size_t) n);
    for (int i = 0; i < n; ++i)
        x[(size_t) i] = level * (float) std::sin (two_pi * hz * i / sr);
    return x;
}

double rms (const std::vector<float>& x, size_t from = 0)
{
    double e = 0.0;
    for (size_t i = from; i < x.size(); ++i)
        e += (double) x[i] * x[i];
    return std::sqrt (e / (double) std::max<size_t> (1, x.size() - from));
}

/** The amplitude of the component at hz from `from` on (a single-bin DFT). */
double amplitude_at (const std::vector<float>& x, double hz, size_t from = 0, double sr = 48000.0)
{
    double re = 0.0, im = 0.0;
    for (size_t i = from; i < x.size(); ++i)
    {
        re += x[i] * std::cos (two_pi * hz * (double) i / sr);
        im += x[i] * std::sin (two_pi * hz * (double) i / sr);
    }
    return 2.0 * std::hypot (re, im) / (double) (x.size() - from);
}

/** The gain from x to y from `from` on: the least-squares factor at the lag (0..max_lag) where
    the two match best, so the oversampler's delay does not hide the sign. */
double signed_gain (const std::vector<float>& x, const std::vector<float>& y, size_t from, int max_lag = 64)
{
    double best = 0.0, best_fit = -1.0;
    for (int lag = 0; lag <= max_lag; ++lag)
    {
        double xy = 0.0, xx = 0.0, yy = 0.0;
        for (size_t i = from; i < y.size(); ++i)
        {
            xy += (double) x[i - (size_t) lag] * y[i];
            xx += (double) x[i - (size_t) lag] * x[i - (size_t) lag];
            yy += (double) y[i] * y[i];
        }
        const double fit = xx * yy > 0.0 ? xy * xy / (xx * yy) : 0.0;
        if (fit > best_fit)
        {
            best_fit = fit;
            best = xy / std::max (xx, 1e-30);
        }
    }
    return best;
}

/** x through a DC blocker, the two-sample sum scaled by 5/12, and a flushed high-pass: what the
    ring modulator makes at unity gain. */
std::vector<float> dc_sum_highpass (const std::vector<float>& x, double hz, double sr)
{
    DcBlocker dc;
    TwoSampleSum sum;
    FlushedHighpass hp;
    hp.design (hz, sr);
    std::vector<float> y (x.size());
    for (size_t start = 0; start < x.size(); start += 32)
    {
        const size_t end = std::min (x.size(), start + 32);
        for (size_t i = start; i < end; ++i)
            y[i] = RMBlock::output_scale * sum.next (dc.process (x[i])) * 1.0f;
        hp.run (y.data() + start, (int) (end - start));
    }
    return y;
}

// ---------------------------------------------------------------------------------------------
// Shared parts

TEST (FlushedHighpass, Has20HzButterworthCornersAndFlushesOnlyTinyMemoriesAfterTheBuffer)
{
    FlushedHighpass hp;
    EXPECT_FALSE (hp.ready);
    hp.design (20.0, 48000.0);
    EXPECT_TRUE (hp.ready);
    // K = tan(π 20/48000), c = 1/(1 + √2 K + K²): the coefficients as designed in double.
    const double k = std::tan (3.141592653589793 * 20.0 / 48000.0);
    const double c = 1.0 / (1.0 + std::sqrt (2.0) * k + k * k);
    EXPECT_EQ (hp.section.b0, (float) c);
    EXPECT_EQ (hp.section.b1, (float) (-2.0 * c));
    EXPECT_EQ (hp.section.a1, (float) (2.0 * c * (k * k - 1.0)));
    EXPECT_EQ (hp.section.a2, (float) (c * (1.0 - std::sqrt (2.0) * k + k * k)));

    // -3 dB at the corner, the passband untouched.
    for (const auto& [hz, expected] : { std::pair { 20.0, std::sqrt (0.5) }, std::pair { 1000.0, 1.0 } })
    {
        hp.design (20.0, 48000.0);
        auto x = sine (hz, 96000, 1.0f);
        hp.run (x.data(), (int) x.size());
        EXPECT_NEAR (amplitude_at (x, hz, 48000), expected, 0.005) << hz;
    }

    // Memories at 1e-8 or below become 0 after the buffer; larger ones stay; the samples are
    // never flushed.
    for (const auto& [memory, kept] : { std::pair { 1.0e-8f, false }, std::pair { -0.9e-8f, false }, std::pair { 2.0e-8f, true },
                                        std::pair { -1.0e-3f, true } })
    {
        hp.design (20.0, 48000.0);
        hp.section.s1 = hp.section.s2 = memory;
        hp.run (nullptr, 0);
        EXPECT_EQ (hp.section.s1 != 0.0f, kept) << memory;
        EXPECT_EQ (hp.section.s2 != 0.0f, kept) << memory;
    }
    hp.design (20.0, 48000.0);
    float tiny[1] { 1.0e-9f };
    hp.run (tiny, 1);
    EXPECT_EQ (tiny[0], hp.section.b0 * 1.0e-9f);
}

TEST (QuadratureOsc, RunsAtItsFrequencyWithConstantAmplitudeHeldWithin20To20000Hz)
{
    for (const float hz : { 20.0f, 440.0f, 5000.0f, 19999.0f })
    {
        QuadratureOsc osc;
        osc.set_rate (48000.0);
        osc.set_frequency (hz);
        double cycles = 0.0, worst_radius = 0.0, previous_v = 0.0;
        for (int i = 0; i < 480000; ++i) // ten seconds
        {
            osc.step();
            // A rising zero crossing of the sine is one whole cycle.
            if (previous_v < 0.0 && osc.v >= 0.0)
                cycles += 1.0;
            previous_v = osc.v;
            worst_radius = std::max (worst_radius, std::abs (std::hypot (osc.u, osc.v) - 1.0));
        }
        EXPECT_NEAR (cycles, hz * 10.0, 1.0) << hz;
        // u and v are cosine and sine of one angle, but as a sheared circle: within tan(πf/sr).
        EXPECT_LT (worst_radius, osc.k1 + 1e-9) << hz;
    }

    struct Held
    {
        float asked, held;
    };
    for (const auto& h : { Held { 55.0f / 16.0f, 20.0f }, Held { -300.0f, 20.0f }, Held { NAN, 20.0f }, Held { 80000.0f, 20000.0f },
                           Held { INFINITY, 20000.0f }, Held { 440.0f, 440.0f } })
    {
        QuadratureOsc osc;
        osc.set_rate (48000.0);
        osc.set_frequency (h.asked);
        EXPECT_EQ (osc.frequency, h.held) << h.asked;
        EXPECT_DOUBLE_EQ (osc.k1, std::tan (3.141592653589793 * h.held / 48000.0)) << h.asked;
    }
}

// ---------------------------------------------------------------------------------------------
// FM

TEST (FMBlock, AmountZeroIsTheInputThroughThe20HzHighpass)
{
    ModBlocksFixture f;
    auto& fm = f.fm();
    f.set ("CarrierMod_1", "Freq", 300.0f);
    f.set ("CarrierMod_1", "Spread", 0.3f);
    fm._on_note_on (440.0f);
    auto l = sine (330.0, 4800), r = sine (1200.0, 4800);
    auto hl = l, hr = r;
    run_block (fm, l, r);

    FlushedHighpass ref[2];
    for (auto& h : ref)
        h.design (20.0, 48000.0);
    for (size_t start = 0; start < hl.size(); start += 32)
    {
        ref[0].run (hl.data() + start, 32);
        ref[1].run (hr.data() + start, 32);
    }
    EXPECT_EQ (l, hl);
    EXPECT_EQ (r, hr);
}

TEST (FMBlock, FullAmountOfSilenceIsHalfThePolynomialCosinesPeakBeforeTheHighpass)
{
    // Before the rate is known the high-pass is skipped: Amt 1, Freq 0 and silence give the
    // constant 0.5 × 0.9975.
    {
        ModBlocksFixture f (0.0);
        auto& fm = f.fm();
        f.set ("CarrierMod_1", "Amt", 1.0f);
        std::vector<float> l (64), r (64);
        run_block (fm, l, r);
        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_FLOAT_EQ (l[i], 0.5f * 0.9975f) << i;
            ASSERT_FLOAT_EQ (r[i], 0.5f * 0.9975f) << i;
        }
    }

    // With the high-pass the constant decays to nothing.
    ModBlocksFixture f;
    auto& fm = f.fm();
    f.set ("CarrierMod_1", "Amt", 1.0f);
    fm._on_note_on (100.0f);
    std::vector<float> l (48000 * 3), r (48000 * 3);
    run_block (fm, l, r);
    EXPECT_NEAR (l[0], 0.5f * 0.9975f, 0.01f);
    // A float section this far below the rate leaves rounding of about 1 % of the constant.
    EXPECT_LT (std::abs (l.back()), 0.01f * l[0]);
}

TEST (FMBlock, ANoteStartJumpsThenChangesRampOver20MsAndThePhaseWrapsOnlyAboveOne)
{
    ModBlocksFixture f;
    auto& fm = f.fm();
    auto& amt = fm._param_ramps[FMBlock::amt_param];
    f.set ("CarrierMod_1", "Amt", 10.0f);
    fm._on_note_on (200.0f);
    std::vector<float> l (32), r (32);
    run_block (fm, l, r);
    EXPECT_EQ (amt.current, 10.0f) << "the first call after a note start jumps";
    EXPECT_FALSE (amt.is_ramping());

    f.set ("CarrierMod_1", "Amt", 0.0f);
    int samples = 0;
    while (amt.current != 0.0f && samples < 48000)
    {
        run_block (fm, l, r);
        samples += 32;
    }
    // The framework's length: floor(0.02 × rate), with the time in single precision.
    EXPECT_EQ (amt.steps_to_target, LinearRamp::length_for (VoiceBlock::ramp_seconds, 48000.0));
    EXPECT_EQ (samples, 960) << "the first whole call after the ramp's 959 steps";

    // Freq 0 holds the phase: exactly 1 stays, above 1 loses its whole turns after the call.
    for (const auto& [before, after] : { std::pair { 1.0f, 1.0f }, std::pair { 1.5f, 0.5f }, std::pair { 0.25f, 0.25f },
                                         std::pair { 3.75f, 0.75f } })
    {
        fm.phase = before;
        run_block (fm, l, r);
        EXPECT_EQ (fm.phase, after) << before;
    }

    f.set ("CarrierMod_1", "Freq", 750.0f);
    fm._on_note_on (200.0f);
    run_block (fm, l, r);
    EXPECT_NEAR (fm.increment, 750.0f / 48000.0f, 1e-6f);
    EXPECT_NEAR (fm.phase, 0.5f, 1e-4f) << "restarted at 0 by the note";
}

TEST (FMBlock, SpreadShiftsTheRightChannelsCosineAndPitchChangesNothing)
{
    ModBlocksFixture f (0.0); // no high-pass: the cosines themselves
    auto& fm = f.fm();
    f.set ("CarrierMod_1", "Amt", 1.0f);
    f.set ("CarrierMod_1", "Spread", 0.5f);
    std::vector<float> l (32), r (32);
    fm._update_pitch (1000.0f);
    run_block (fm, l, r);
    EXPECT_FLOAT_EQ (l[0], 0.5f * 0.9975f);
    EXPECT_FLOAT_EQ (r[0], -0.5f * 0.9975f) << "half a turn later";

    // An input of 0.25 at Amt 1 moves the phase by a quarter turn: the cosine's zero.
    std::fill (l.begin(), l.end(), 0.25f);
    std::fill (r.begin(), r.end(), 0.25f);
    run_block (fm, l, r);
    EXPECT_NEAR (l[5], 0.0f, 0.002f);
}

// ---------------------------------------------------------------------------------------------
// AM

TEST (AMBlock, GainIsAmountTimesOnePlusModulatorMinusOneScaledByFiveTwelfths)
{
    // Pitch 0 and Flux 0 hold the modulator's phase: at 0 it reads about 0, at a quarter turn
    // 0.9975. A 300 Hz tone then comes out times 5/6 × g (the two-sample sum at four times the
    // rate is nearly 2). Three tones, so the oversampler's delay cannot pass for a sign.
    struct Case
    {
        float amt;
        double phase;
        double gain;
    };
    for (const auto& c : { Case { 0.0f, 0.0, -1.0 }, Case { 0.0f, 0.25, -1.0 }, Case { 0.5f, 0.0, -0.5 },
                           Case { 0.5f, 0.25, 0.5 * 1.9975 - 1.0 }, Case { 1.0f, 0.0, 0.0 }, Case { 1.0f, 0.25, 0.9975 } })
    {
        ModBlocksFixture f;
        auto& am = f.am();
        f.set ("AmpMod_1", "Amt", c.amt);
        am._on_note_on (0.0f);
        am.modulator.phase1 = am.modulator.phase2 = c.phase;
        auto x = sine (700.0, 9600, 0.3f);
        for (const double hz : { 1100.0, 1900.0 })
        {
            const auto tone = sine (hz, 9600, 0.3f);
            for (size_t i = 0; i < x.size(); ++i)
                x[i] += tone[i];
        }
        auto l = x, r = x;
        run_block (am, l, r);
        const double expected = 5.0 / 6.0 * c.gain;
        EXPECT_NEAR (signed_gain (x, l, 4800), expected, 0.02) << "Amt " << c.amt << ", phase " << c.phase;
        EXPECT_NEAR (signed_gain (x, r, 4800), expected, 0.02) << "Amt " << c.amt << ", phase " << c.phase;
    }
}

TEST (AMBlock, ModulatorFrequenciesFollowRatioInharmAndFlux)
{
    // The lower sine at 2^(Inharm + floor(r)) × pitch + 100 Flux³ Hz, the upper at twice that
    // whole (flux included), both at four times the rate.
    struct Case
    {
        float pitch, ratio, inharm, flux;
        double lower;
    };
    for (const auto& c : { Case { 440.0f, 0.0f, 0.0f, 0.0f, 440.0 }, Case { 440.0f, -1.0f, 0.0f, 0.0f, 220.0 },
                           Case { 440.0f, 0.5f, 0.0f, 0.0f, 440.0 }, Case { 100.0f, 4.0f, 0.0f, 0.0f, 1600.0 },
                           Case { 100.0f, 2.0f, 0.3f, 0.0f, 400.0 * std::exp2 (0.3) }, Case { 0.0f, 0.0f, 0.0f, 1.0f, 100.0 },
                           Case { 0.0f, 0.0f, 0.0f, -1.0f, -100.0 }, Case { 440.0f, 0.0f, 0.0f, 0.5f, 452.5 },
                           Case { 440.0f, -4.0f, -0.3f, 0.0f, 27.5 * std::exp2 (-0.3) } })
    {
        ModBlocksFixture f;
        auto& am = f.am();
        f.set ("AmpMod_1", "Ratio", c.ratio);
        f.set ("AmpMod_1", "Inharm", c.inharm);
        f.set ("AmpMod_1", "Flux", c.flux);
        am._on_note_on (c.pitch);
        std::vector<float> l (32), r (32);
        run_block (am, l, r);
        const double osr = 4.0 * 48000.0;
        EXPECT_NEAR (am.modulator.inc * osr, c.lower, 1e-3 * std::abs (c.lower) + 1e-3) << c.ratio;
        EXPECT_DOUBLE_EQ (am.modulator.double_inc, 2.0 * am.modulator.inc) << c.ratio;
    }
}

TEST (AMBlock, HalfARatioMixesTheNoteAndItsOctaveEqually)
{
    ModBlocksFixture f;
    auto& am = f.am();
    f.set ("AmpMod_1", "Amt", 1.0f);
    f.set ("AmpMod_1", "Ratio", 0.5f);
    am._on_note_on (1000.0f);
    const auto x = sine (5000.0, 48000);
    auto l = x, r = x;
    run_block (am, l, r);
    // Ring modulation by 0.5 sin(1 kHz) + 0.5 sin(2 kHz): four sidebands of one height.
    const double reference = amplitude_at (l, 6000.0, 4800);
    EXPECT_GT (reference, 0.05);
    for (const double hz : { 4000.0, 3000.0, 7000.0 })
        EXPECT_NEAR (amplitude_at (l, hz, 4800) / reference, 1.0, 0.05) << hz;
    EXPECT_LT (amplitude_at (l, 5000.0, 4800), 0.02 * reference) << "no carrier left at Amt 1";
}

TEST (AMBlock, ANewNoteKeepsTheModulatorRunningAndAResetRestartsIt)
{
    ModBlocksFixture f;
    auto& am = f.am();
    auto& twin = f.am (2);
    for (auto* b : { &am, &twin })
    {
        f.set (b->_iid, "Amt", 1.0f);
        b->_on_note_on (300.0f);
    }
    const auto x = sine (700.0, 4800);
    auto l = x, r = x, tl = x, tr = x;
    run_block (am, l, r);
    run_block (twin, tl, tr);
    const double phase = am.modulator.phase1;
    am._on_note_on (300.0f); // a new note at the same pitch: nothing restarts
    twin._update_pitch (300.0f);
    EXPECT_EQ (am.modulator.phase1, phase);
    run_block (am, l, r);
    run_block (twin, tl, tr);
    EXPECT_EQ (l, tl);

    am._reset_audio();
    EXPECT_EQ (am.modulator.phase1, 0.0);
    EXPECT_EQ (am.modulator.phase2, 0.0);
    EXPECT_TRUE (am.amount.jump_next);
}

// ---------------------------------------------------------------------------------------------
// Ring

TEST (RMBlock, AmountZeroInEitherModeIsTheFiveTwelfthsSumHighpassed)
{
    for (const float mode : { 0.0f, 1.0f })
    {
        ModBlocksFixture f;
        auto& rm = f.rm();
        f.set ("RingMod_1", "Amt", 0.0f);
        f.set ("RingMod_1", "Mode", mode);
        rm._on_note_on (220.0f);
        const auto x = sine (440.0, 4800), y = sine (3000.0, 4800);
        auto l = x, r = y;
        run_block (rm, l, r);
        EXPECT_EQ (rm.bell_mode, mode == 1.0f);
        const auto expected_l = dc_sum_highpass (x, 10.0, 48000.0), expected_r = dc_sum_highpass (y, 10.0, 48000.0);
        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_NEAR (l[i], expected_l[i], 1e-6f) << "mode " << mode << ", sample " << i;
            ASSERT_NEAR (r[i], expected_r[i], 1e-6f) << "mode " << mode << ", sample " << i;
        }
        EXPECT_NEAR (rms (l, 2400) / rms (x, 2400), 5.0 / 6.0, 0.01) << "about 5/6 at low frequencies";
    }
}

TEST (RMBlock, RingAtFullAmountIsPlainRingModulationAndBellFallsToExpMinus30AtTroughs)
{
    // A 2 kHz tone through a 100 Hz modulator that starts at its peak with the note.
    ModBlocksFixture f;
    auto& ring = f.rm (1);
    auto& bell = f.rm (2);
    f.set ("RingMod_1", "Amt", 1.0f);
    f.set ("RingMod_2", "Amt", 1.0f);
    f.set ("RingMod_2", "Mode", 1.0f);
    ring._on_note_on (100.0f);
    bell._on_note_on (100.0f);
    const auto x = sine (2000.0, 48000);
    auto rl = x, rr = x, bl = x, br = x;
    run_block (ring, rl, rr);
    run_block (bell, bl, br);

    // Ring: the sidebands at 1900 and 2100 Hz only.
    const double side = amplitude_at (rl, 2100.0, 4800);
    EXPECT_NEAR (side, 0.5 * 0.5 * 5.0 / 6.0, 0.01);
    EXPECT_NEAR (amplitude_at (rl, 1900.0, 4800), side, 0.01);
    EXPECT_LT (amplitude_at (rl, 2000.0, 4800), 0.01 * side);

    // Bell: full level at each peak (every 480 samples from the note start), silence at the
    // troughs half-way between, where the gain is exp(15 × (−2)).
    double peak_level = 0.0, trough_level = 0.0;
    for (int period = 10; period < 90; ++period)
        for (int k = -8; k <= 8; ++k)
        {
            peak_level = std::max (peak_level, (double) std::abs (bl[(size_t) (period * 480 + k)]));
            trough_level = std::max (trough_level, (double) std::abs (bl[(size_t) (period * 480 + 240 + k)]));
        }
    EXPECT_NEAR (peak_level, 0.5 * 5.0 / 6.0, 0.04);
    EXPECT_LT (trough_level, 1e-3 * peak_level);
}

TEST (RMBlock, ModulatorFrequencyIsHeldWithin20To20000HzAndModeIsTruncated)
{
    struct Case
    {
        float pitch, ratio, flux, hz;
    };
    for (const auto& c : { Case { 55.0f, -4.0f, 0.0f, 20.0f }, Case { 440.0f, 0.0f, 0.0f, 440.0f }, Case { 440.0f, 1.0f, -1.0f, 780.0f },
                           Case { 5000.0f, 4.0f, 0.0f, 20000.0f }, Case { 0.0f, 0.0f, 1.0f, 100.0f }, Case { 0.0f, 0.0f, 0.0f, 20.0f },
                           Case { NAN, 0.0f, 0.0f, 20.0f }, Case { INFINITY, 0.0f, 0.5f, 20.0f } })
    {
        ModBlocksFixture f;
        auto& rm = f.rm();
        f.set ("RingMod_1", "Ratio", c.ratio);
        f.set ("RingMod_1", "Flux", c.flux);
        rm._on_note_on (c.pitch);
        std::vector<float> l (32, 0.5f), r (32, 0.5f);
        run_block (rm, l, r);
        EXPECT_FLOAT_EQ (rm.osc.frequency, c.hz) << c.pitch << " Hz, ratio " << c.ratio;
        for (const float v : l)
            ASSERT_TRUE (std::isfinite (v));
    }

    ModBlocksFixture f;
    auto& rm = f.rm();
    std::vector<float> l (32), r (32);
    for (const auto& [mode_01, bell] : { std::pair { 0.999f, false }, std::pair { 1.0f, true }, std::pair { 0.0f, false } })
    {
        f.set_01 ("fil_RingMod_1_Mode", mode_01);
        run_block (rm, l, r);
        EXPECT_EQ (rm.bell_mode, bell) << mode_01;
    }
}

TEST (RMBlock, EveryNoteRestartsTheModulatorAtItsPeak)
{
    ModBlocksFixture f;
    auto& rm = f.rm();
    auto& fresh = f.rm (2);
    for (auto* b : { &rm, &fresh })
        f.set (b->_iid, "Amt", 1.0f);
    rm._on_note_on (330.0f);
    const auto x = sine (900.0, 4000);
    auto l = x, r = x;
    run_block (rm, l, r);
    EXPECT_NE (rm.osc.u, 1.0);

    rm._on_note_on (330.0f);
    fresh._on_note_on (330.0f);
    EXPECT_EQ (rm.osc.u, 1.0);
    EXPECT_EQ (rm.osc.v, 0.0);
    auto tl = x, tr = x;
    l = x;
    r = x;
    run_block (rm, l, r);
    run_block (fresh, tl, tr);
    EXPECT_EQ (l, tl) << "a new note sounds like the first";
}

// ---------------------------------------------------------------------------------------------
// Orbit

TEST (OrbModBlock, SilenceStaysSilentAndCharacterZeroIsTheAllpassResponse)
{
    for (const float mode : { 0.0f, 1.0f, 2.0f })
        for (const float character : { 0.0f, 0.5f, 1.0f })
        {
            ModBlocksFixture f;
            auto& orbit = f.orbit();
            f.set ("OrbMod_1", "Amt", character);
            f.set ("OrbMod_1", "Mode", mode);
            orbit._on_note_on (220.0f);
            std::vector<float> l (4800), r (4800);
            run_block (orbit, l, r);
            for (size_t i = 0; i < l.size(); ++i)
                ASSERT_TRUE (l[i] == 0.0f && r[i] == 0.0f) << "mode " << mode << ", char " << character << ", sample " << i;
        }

    // Character 0: the envelope times the unit phasor's imaginary part is chain B's output.
    ModBlocksFixture f;
    auto& orbit = f.orbit();
    f.set ("OrbMod_1", "Amt", 0.0f);
    orbit._on_note_on (220.0f);
    auto x = sine (523.0, 4800);
    for (size_t i = 0; i < x.size(); ++i)
        x[i] += 0.3f * (float) std::sin (two_pi * 1750.0 * (double) i / 48000.0);
    auto l = x, r = x;
    run_block (orbit, l, r);

    DcBlocker dc;
    QuadratureNetwork pair;
    FlushedHighpass hp;
    hp.design (10.0, 48000.0);
    std::vector<float> expected (x.size());
    for (size_t i = 0; i < x.size(); ++i)
    {
        float re = 0.0f;
        pair.process (dc.process (x[i]), re, expected[i]);
    }
    for (size_t start = 0; start < x.size(); start += 32)
        hp.run (expected.data() + start, 32);
    // The same signal: what differs is rounding, which the float 10 Hz section lifts at DC into
    // a slow drift of about 1e-3.
    double le = 0.0, ll = 0.0, ee = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        le += (double) l[i] * expected[i];
        ll += (double) l[i] * l[i];
        ee += (double) expected[i] * expected[i];
        ASSERT_NEAR (l[i], expected[i], 0.01f) << i;
    }
    EXPECT_GT (le / std::sqrt (ll * ee), 0.99999);
    EXPECT_EQ (l, r);
    EXPECT_NEAR (rms (l, 2400), rms (x, 2400), 0.01) << "the allpass keeps the level";
}

TEST (OrbModBlock, TheOrbitOfOneSample)
{
    struct Case
    {
        float re, im, qx, qy, character, out;
    };
    const float h = std::sqrt (0.5f);
    for (const auto& c : {
             Case { 0.0f, 0.0f, 0.3f, 0.9f, 1.0f, 0.0f },         // silence
             Case { 0.0f, 2.0f, 1.0f, 0.0f, 0.0f, 2.0f },         // character 0: im
             Case { 2.0f, 0.0f, 0.0f, 1.0f, 0.5f, 2.0f * h },     // equal weights, a right angle apart
             Case { 0.0f, 2.0f, 0.0f, -1.0f, 0.5f, 0.0f },        // opposite: the sum is 0, divided by 1
             Case { 3.0f, 0.0f, 0.0f, 1.0f, 1.0f, 3.0f * 2.0f / std::sqrt (5.0f) }, // the modulator weighs twice
             Case { 1.0e30f, 1.0e30f, 1.0f, 0.0f, 0.0f, 1.0e30f }, // no overflow in the envelope
         })
        EXPECT_NEAR (OrbModBlock::orbit (c.re, c.im, c.qx, c.qy, c.character), c.out, 1e-5f * std::max (1.0f, std::abs (c.out)))
            << c.re << ", " << c.im << ", char " << c.character;
}

TEST (OrbModBlock, ModulatorFrequenciesPerFormAndOnlyEllipseIsHeld)
{
    struct Case
    {
        float mode, pitch, ratio, inharm, flux;
        double hz;
    };
    for (const auto& c : { Case { 2.0f, 220.0f, 0.0f, 0.3f, 0.0f, 220.3 }, Case { 2.0f, 220.0f, 0.0f, -0.3f, 0.0f, 219.7 },
                           Case { 2.0f, 2000.0f, 4.0f, 0.0f, 0.0f, 20000.0 }, Case { 2.0f, 55.0f, -4.0f, 0.0f, 0.0f, 20.0 },
                           Case { 2.0f, 100.0f, 1.0f, 0.0f, -1.0f, 100.0 }, Case { 0.0f, 2000.0f, 4.0f, 0.0f, 0.0f, 32000.0 },
                           Case { 1.0f, 200.0f, 1.0f, 0.3f, 1.0f, 400.0 * std::exp2 (0.3) + 100.0 },
                           Case { 0.0f, 55.0f, -4.0f, 0.0f, 0.0f, 55.0 / 16.0 } })
    {
        ModBlocksFixture f;
        auto& orbit = f.orbit();
        f.set ("OrbMod_1", "Mode", c.mode);
        f.set ("OrbMod_1", "Ratio", c.ratio);
        f.set ("OrbMod_1", "Inharm", c.inharm);
        f.set ("OrbMod_1", "Flux", c.flux);
        orbit._on_note_on (c.pitch);
        std::vector<float> l (32, 0.1f), r (32, 0.1f);
        run_block (orbit, l, r);
        const double hz = c.mode == 2.0f ? (double) orbit.osc.frequency : orbit.modulator.inc * 48000.0;
        EXPECT_NEAR (hz, c.hz, 2e-5 * c.hz) << "mode " << c.mode << ", pitch " << c.pitch << ", ratio " << c.ratio;
    }
}

TEST (OrbModBlock, TheAllpassPairStaysNear90DegreesAcrossTheBandAt44100Hz)
{
    for (const double hz : { 20.0, 30.0, 50.0, 200.0, 1000.0, 5000.0, 12000.0, 15000.0, 18000.0, 20000.0 })
    {
        QuadratureNetwork pair;
        const int n = 44100 * 2;
        double tw = 0.0, tt = 0.0, ww = 0.0;
        for (int i = 0; i < n; ++i)
        {
            float t = 0.0f, w = 0.0f;
            pair.process ((float) std::sin (two_pi * hz * i / 44100.0), t, w);
            if (i >= 44100)
            {
                tw += (double) t * w;
                tt += (double) t * t;
                ww += (double) w * w;
            }
        }
        const double degrees = std::acos (tw / std::sqrt (tt * ww)) * 180.0 / 3.141592653589793;
        EXPECT_NEAR (degrees, 90.0, 1.0) << hz << " Hz"; // within 0.7 degrees from 20 Hz to 20 kHz
        EXPECT_NEAR (std::sqrt (tt / ww), 1.0, 0.01) << hz << " Hz";
    }
}

TEST (OrbModBlock, NotesRestartNothingAndAResetKeepsTheAllpassMemories)
{
    ModBlocksFixture f;
    auto& orbit = f.orbit();
    auto& twin = f.orbit (2);
    for (auto* b : { &orbit, &twin })
    {
        f.set (b->_iid, "Mode", 1.0f);
        b->_on_note_on (250.0f);
    }
    const auto x = sine (600.0, 4800);
    auto l = x, r = x, tl = x, tr = x;
    run_block (orbit, l, r);
    run_block (twin, tl, tr);
    orbit._on_note_on (250.0f);
    run_block (orbit, l, r);
    run_block (twin, tl, tr);
    EXPECT_EQ (l, tl) << "a new note changes nothing but the pitch";

    const float memory = orbit.inputs[0].chain_b[3].y1;
    ASSERT_NE (memory, 0.0f);
    orbit._reset_audio();
    EXPECT_EQ (orbit.inputs[0].chain_b[3].y1, memory);
    EXPECT_EQ (orbit.modulator.phase1, 0.0);
    EXPECT_EQ (orbit.osc.u, 1.0);
    EXPECT_EQ (orbit.dc.channels[0].last_in, 0.0f);
}

// ---------------------------------------------------------------------------------------------
// All

TEST (ModulationBlocks, ModulatorsAMillionCyclesInSoundLikeFreshOnes)
{
    // Whole turns are dropped as the sines run, so a phase of 2^20 cycles plays as 0 does (a
    // float phase there would be 1/16 of a cycle coarse). What differs is the high-pass's own
    // rounding, which a float section this far below the rate lifts to about 1e-4 at DC.
    for (const float mode : { 0.0f, 1.0f })
    {
        ModBlocksFixture f;
        auto& am = f.am();
        auto& am_fresh = f.am (2);
        auto& orbit = f.orbit();
        auto& orbit_fresh = f.orbit (2);
        for (auto* b : std::initializer_list<VoiceBlock*> { &am, &am_fresh })
        {
            f.set (b->_iid, "Amt", 1.0f);
            f.set (b->_iid, "Ratio", 0.3f);
            b->_on_note_on (1234.5f);
        }
        for (auto* b : std::initializer_list<VoiceBlock*> { &orbit, &orbit_fresh })
        {
            f.set (b->_iid, "Mode", mode);
            f.set (b->_iid, "Ratio", 0.3f);
            b->_on_note_on (1234.5f);
        }
        am.modulator.phase1 = am.modulator.phase2 = std::exp2 (20.0);
        orbit.modulator.phase1 = orbit.modulator.phase2 = std::exp2 (20.0);
        const auto x = sine (440.0, 48000);
        auto a = x, b = x, c = x, d = x, e = x, g = x, h = x, k = x;
        run_block (am, a, b);
        run_block (am_fresh, c, d);
        run_block (orbit, e, g);
        run_block (orbit_fresh, h, k);
        for (size_t i = 0; i < x.size(); ++i)
        {
            ASSERT_NEAR (a[i], c[i], 2e-3f) << i;
            ASSERT_NEAR (e[i], h[i], 2e-3f) << "mode " << mode << ", sample " << i;
        }
    }
}

TEST (ModulationBlocks, ExtremeSettingsAndBadPitchesStayFinite)
{
    for (const float pitch : { 0.0f, -100.0f, 1.0e6f, NAN, INFINITY })
        for (const float setting : { 0.0f, 1.0f })
        {
            ModBlocksFixture f;
            std::vector<VoiceBlock*> blocks { &f.fm(), &f.am(), &f.rm(), &f.orbit() };
            for (auto* b : blocks)
            {
                for (auto& p : b->_params)
                    if (p != nullptr)
                        p->value->set_value_01_wo_um (setting);
                b->_on_note_on (pitch);
            }
            for (auto* b : blocks)
            {
                auto l = sine (1000.0, 9600, 1.0f), r = sine (50.0, 9600, 1.0f);
                run_block (*b, l, r);
                b->_update_pitch (pitch);
                run_block (*b, l, r);
                for (size_t i = 0; i < l.size(); ++i)
                    ASSERT_TRUE (std::isfinite (l[i]) && std::isfinite (r[i]) && std::abs (l[i]) < 10.0f)
                        << b->_iid << ", pitch " << pitch << ", setting " << setting << ", sample " << i;
            }
        }
}

TEST (ModulationBlocks, ALongCallIsCutIntoPiecesOf32)
{
    // The AM block's oversampler is prepared for 32 samples; 100 at once sound like 32 + 32 + 32 + 4.
    ModBlocksFixture f;
    auto& whole = f.am (1);
    auto& pieces = f.am (2);
    for (auto* b : { &whole, &pieces })
    {
        f.set (b->_iid, "Amt", 0.8f);
        f.set (b->_iid, "Ratio", 1.5f);
        b->_on_note_on (300.0f);
    }
    const auto x = sine (1000.0, 100);
    auto l = x, r = x, pl = x, pr = x;
    run_block (whole, l, r, 100);
    run_block (pieces, pl, pr, 32);
    EXPECT_EQ (l, pl);
    EXPECT_EQ (r, pr);
}

TEST (ModulationBlocks, AudioThreadCallsAllocateNothing)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";
    ModBlocksFixture f;
    std::vector<VoiceBlock*> blocks { &f.fm(), &f.am(), &f.rm(), &f.orbit() };
    f.set ("CarrierMod_1", "Amt", 2.0f);
    f.set ("RingMod_1", "Mode", 1.0f);
    std::vector<float> l (32, 0.1f), r (32, 0.1f);
    int64_t allocations = 0, frees = 0;
    for (int k = 0; k < 60; ++k)
    {
        if (k == 20)
            for (const float mode : { 1.0f, 2.0f })
                f.set ("OrbMod_1", "Mode", mode);
        test::AllocationCounter counter;
        for (auto* b : blocks)
        {
            if (k % 10 == 0)
                b->_on_note_on (220.0f + (float) k);
            b->_update_pitch (300.0f + (float) k);
            run_block (*b, l, r);
            if (k == 30)
                b->_reset_audio();
        }
        allocations += counter.allocations();
        frees += counter.frees();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frees, 0);
}

// ---------------------------------------------------------------------------------------------
// Real instrument notes

#ifdef TLVN_PITCH_NOTES_DIR

/** The first note of every family, each with its pitch, at the notes' rate (44.1 kHz). */
const std::vector<test::RealNote>& real_notes()
{
    static const auto notes = test::first_note_of_each_family();
    return notes;
}

struct Played
{
    std::vector<float> in, left, right;
};

/** Every note through the block on both channels, a note start with its pitch at each. */
Played play_notes (VoiceBlock& block)
{
    Played p;
    for (const auto& note : real_notes())
    {
        const auto samples = note.samples();
        const size_t start = p.in.size();
        p.in.insert (p.in.end(), samples.begin(), samples.end());
        p.left.insert (p.left.end(), samples.begin(), samples.end());
        p.right.insert (p.right.end(), samples.begin(), samples.end());
        block._on_note_on ((float) note.pitch_hz);
        for (size_t at = start; at < p.in.size(); at += 32)
        {
            const int n = (int) std::min<size_t> (32, p.in.size() - at);
            StereoBuffer io (p.left.data() + at, p.right.data() + at, n);
            block._process (io, n);
        }
    }
    return p;
}

TEST (ModulationBlocks, OnRealNotesEachSoundsAtASaneLevelAndTheNeutralSettingsKeepTheNotes)
{
    ASSERT_GE (real_notes().size(), 8u) << "no notes in " << TLVN_PITCH_NOTES_DIR;
    struct Row
    {
        const char* name;
        const char* iid;
        std::vector<std::pair<const char*, float>> settings;
        double lo, hi;       // level relative to the notes, dB
        double min_change;   // how far the notes must be moved, dB (-inf for the neutral rows)
    };
    const double keep = -1000.0;
    const std::vector<Row> rows {
        { "FM Amt 2, LFO 3 Hz, Spread 0.1", "CarrierMod_1", { { "Amt", 2.0f }, { "Freq", 3.0f }, { "Spread", 0.1f } }, -12.0, 3.0, -6.0 },
        { "FM Amt 0.5, LFO 200 Hz", "CarrierMod_1", { { "Amt", 0.5f }, { "Freq", 200.0f } }, -12.0, 3.0, -10.0 },
        { "AM default", "AmpMod_1", {}, -12.0, 0.0, -10.0 },
        { "AM Amt 1, Ratio 1.5, Flux 0.3", "AmpMod_1", { { "Amt", 1.0f }, { "Ratio", 1.5f }, { "Flux", 0.3f } }, -12.0, 0.0, -6.0 },
        { "RM RING Amt 1", "RingMod_1", { { "Amt", 1.0f } }, -12.0, 0.0, -6.0 },
        { "RM BELL Amt 1, Ratio -1", "RingMod_1", { { "Amt", 1.0f }, { "Ratio", -1.0f }, { "Mode", 1.0f } }, -20.0, 0.0, -6.0 },
        { "ORBIT PARABEL", "OrbMod_1", {}, -12.0, 3.0, -10.0 },
        { "ORBIT CIRCLE, Ratio 1", "OrbMod_1", { { "Ratio", 1.0f }, { "Mode", 1.0f } }, -12.0, 3.0, -10.0 },
        { "ORBIT ELLIPSE, Char 1", "OrbMod_1", { { "Amt", 1.0f }, { "Mode", 2.0f } }, -12.0, 3.0, -10.0 },
        // Neutral settings: the 20 Hz high-pass only; 5/6 of the notes, inverted for AM; the
        // allpass response, whose level is the notes'.
        { "FM Amt 0", "CarrierMod_1", { { "Amt", 0.0f }, { "Freq", 300.0f } }, -0.5, 0.5, keep },
        { "AM Amt 0", "AmpMod_1", { { "Amt", 0.0f } }, -2.5, -1.0, keep },
        { "RM Amt 0", "RingMod_1", { { "Amt", 0.0f } }, -2.5, -1.0, keep },
        { "ORBIT Char 0", "OrbMod_1", { { "Amt", 0.0f } }, -1.0, 1.0, keep },
    };
    for (const auto& row : rows)
    {
        ModBlocksFixture f (44100.0);
        for (const auto& [name, value] : row.settings)
            f.set (row.iid, name, value);
        const auto p = play_notes (*f.chain->find_pooled_block (row.iid));
        ASSERT_TRUE (test::all_finite (p.left) && test::all_finite (p.right)) << row.name;
        const double level = test::db ((test::rms (p.left) + test::rms (p.right)) / (2.0 * test::rms (p.in)));
        const double change = test::change_db (p.left, p.in);
        const float peak = std::max (test::peak (p.left), test::peak (p.right));
        juce::String figure;
        if (juce::String (row.iid) == "AmpMod_1" && row.min_change == keep)
        {
            // Amt 0 is the notes inverted, 5/6 of them; the DC blocker and the high-pass turn the
            // bass notes' phase, so the best fit at the oversampler's delay is a little less.
            const double g = signed_gain (p.in, p.left, 44100);
            figure = "gain " + juce::String (g, 3);
            EXPECT_LT (g, -0.65) << row.name;
            EXPECT_GT (g, -0.9) << row.name;
        }
        else if (row.min_change == keep && juce::String (row.iid) != "OrbMod_1")
        {
            // The high-passed notes (scaled by 5/6 for the ring modulator).
            const double scale = juce::String (row.iid) == "RingMod_1" ? 5.0 / 6.0 : 1.0;
            std::vector<float> scaled (p.in.size());
            for (size_t i = 0; i < scaled.size(); ++i)
                scaled[i] = (float) scale * p.in[i];
            const double moved = test::change_db (p.left, scaled);
            figure = "vs. the notes scaled " + juce::String (moved, 1) + " dB";
            // What is left is mostly the bass notes' phase, turned by the high-pass.
            EXPECT_LT (moved, -6.0) << row.name;
        }
        std::cout << juce::String (row.name).paddedRight (' ', 34) << " level " << juce::String (level, 1).paddedLeft (' ', 6)
                  << " dB  peak " << juce::String (peak, 2).paddedLeft (' ', 5) << "  change "
                  << juce::String (change, 1).paddedLeft (' ', 6) << " dB  " << figure << std::endl;
        EXPECT_GE (level, row.lo) << row.name;
        EXPECT_LE (level, row.hi) << row.name;
        EXPECT_LE (peak, 4.0f) << row.name;
        EXPECT_GE (change, row.min_change) << row.name;
    }
}

#endif

/** A block of a fresh fixture as a stereo processor: every parameter drawn within its range, a
    note started at preparation. */
template <typename Block>
test::ProcessorUnderTest mod_block (const juce::String& iid)
{
    auto f = std::make_shared<ModBlocksFixture>();
    auto* block = &f->template block<Block> (iid);
    return { [f, block] (double sr) {
                f->chain->set_sample_rate (sr);
                block->_on_note_on (220.0f);
            },
             [block] (juce::Random& random) {
                 for (auto& p : block->_params)
                     if (p != nullptr)
                         p->value->set_value_01_wo_um (random.nextFloat());
             },
             [block] (float* left, float* right, int n) {
                 StereoBuffer io (left, right, n);
                 block->_process (io, n);
             } };
}

const test::RobustnessRows rows {
    { "FMBlock", [] { return mod_block<FMBlock> ("CarrierMod_1"); }, 4.0f, 1.0e6f },
    { "AMBlock", [] { return mod_block<AMBlock> ("AmpMod_1"); }, 4.0f, 1.0e6f },
    { "RMBlock", [] { return mod_block<RMBlock> ("RingMod_1"); }, 4.0f, 1.0e6f },
    { "OrbModBlock", [] { return mod_block<OrbModBlock> ("OrbMod_1"); }, 8.0f, 1.0e6f },
};

} // namespace
} // namespace tlvn
