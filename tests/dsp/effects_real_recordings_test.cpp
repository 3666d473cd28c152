// The stereo effects on real instrument notes (rendered from a General MIDI sound font at build
// time): every effect gives finite output at a sane level and audibly does what it is for. The
// figures are printed as a table.

#include "dsp/chorus.h"
#include "dsp/equalisers.h"
#include "dsp/grain_fx.h"
#include "dsp/micro_looper.h"
#include "dsp/modal_bank.h"
#include "dsp/phaser.h"
#include "dsp/stereo_delay.h"
#include "support/log_capture.h"
#include "support/real_notes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <vector>

namespace tlvn
{
namespace effects_real_recordings_test
{

#ifdef TLVN_PITCH_NOTES_DIR

/** A stereo phrase: one note of every instrument family after the other, the first note of each
    family on the left, the second on the right. */
struct Phrase
{
    // Replaced while loading by the rate of a family's left note, so the last family read decides
    // it. The notes are joined without resampling and therefore need to share one rate.
    double rate = 44100.0;
    std::vector<float> left, right;

    static const Phrase& get()
    {
        // Loaded on first use and then shared by the tests of this suite. It is const, and run()
        // hands effects a copy, so no test can alter the dry signal another one compares with.
        static const Phrase phrase = load();
        return phrase;
    }

private:
    static Phrase load()
    {
        // The map sorts by family name, which fixes the order of the notes in the phrase
        // regardless of the order in which the families are read.
        std::map<juce::String, std::vector<test::RealNote>> by_family;
        for (const auto& note : test::read_real_notes())
            by_family[note.family].push_back (note);
        Phrase p;
        for (const auto& [family, files] : by_family)
        {
            // A family with a single note has nothing for the right side, so it is left out of the
            // phrase.
            if (files.size() < 2)
                continue;
            const auto la = files[0].samples (&p.rate);
            const auto lb = files[1].samples();
            // Both notes are cut to the shorter one. This keeps left and right equally long, which
            // run() relies on when it uses the left length for both sides.
            const int n = std::min (la.size(), lb.size());
            for (int i = 0; i < n; ++i)
            {
                p.left.push_back (la[i]);
                p.right.push_back (lb[i]);
            }
        }
        return p;
    }
};

double rms (const std::vector<float>& x)
{
    // Summed in double, as float would lose small squares over hundreds of thousands of samples.
    // The divisor of at least 1 gives 0 for an empty vector instead of 0 / 0.
    double e = 0.0;
    for (float v : x)
        e += (double) v * v;
    return std::sqrt (e / (double) std::max<size_t> (1, x.size()));
}

double db (double ratio)
{
    // Takes an amplitude ratio, so 0.5 gives about -6 dB. The floor of 1e-12 turns silence into
    // -240 dB rather than minus infinity.
    return 20.0 * std::log10 (std::max (ratio, 1e-12));
}

float peak (const std::vector<float>& x)
{
    // std::max passes over a NaN because the comparison with it is false, so a peak within bounds
    // does not prove the signal finite. That is why finite() is asked separately, and first.
    float p = 0.0f;
    for (float v : x)
        p = std::max (p, std::abs (v));
    return p;
}

bool finite (const std::vector<float>& x)
{
    for (float v : x)
        if (! std::isfinite (v))
            return false;
    return true;
}

/** Normalised correlation of y (t) with x (t - lag). */
double correlation (const std::vector<float>& y, const std::vector<float>& x, int lag)
{
    // The sum starts at t = lag, the first sample with a partner in x; lag must not be negative.
    // Dividing by both energies removes the gain: y = 0.1 x gives 1 at lag 0, y = -x gives -1. The
    // floor under the root makes a silent signal give 0.
    double xy = 0.0, xx = 0.0, yy = 0.0;
    for (size_t t = (size_t) lag; t < y.size(); ++t)
    {
        const double a = y[t], b = x[t - (size_t) lag];
        xy += a * b;
        xx += b * b;
        yy += a * a;
    }
    return xy / std::sqrt (std::max (xx * yy, 1e-30));
}

/** RMS of y - x relative to x: how far an effect moved the signal, in dB. */
double change_db (const std::vector<float>& y, const std::vector<float>& x)
{
    // d and e are energies, hence 10 log10. With y = 0.5 x the difference is half of x and the
    // result -6 dB; silence gives 0 dB and an inverted signal +6 dB. Identical signals reach the
    // floor of 1e-30 and give a very low but finite figure. y needs at least as many samples as x.
    double d = 0.0, e = 0.0;
    for (size_t t = 0; t < x.size(); ++t)
    {
        d += ((double) y[t] - x[t]) * ((double) y[t] - x[t]);
        e += (double) x[t] * x[t];
    }
    return 10.0 * std::log10 (std::max (d, 1e-30) / std::max (e, 1e-30));
}

struct Output
{
    std::vector<float> left, right;
};

/** Runs the phrase through in pieces of 32, as the audio thread would. */
Output run (const std::function<void (float*, float*, int)>& process)
{
    const auto& p = Phrase::get();
    // Starts as a copy of the dry phrase; the effect then overwrites it in place, piece by piece.
    Output out { p.left, p.right };
    const int n = (int) out.left.size();
    // The last piece is shorter unless the length is a multiple of 32, so an effect has to cope
    // with odd block lengths too.
    for (int at = 0; at < n; at += 32)
        process (out.left.data() + at, out.right.data() + at, std::min (32, n - at));
    return out;
}

template <typename Fx>
Output run_fx (Fx& fx)
{
    return run ([&fx] (float* l, float* r, int n) {
        // The buffer has to refer to the caller's arrays, since nothing is copied back afterwards.
        // The same object serves as input and output, so the effects are tested working in place.
        StereoBuffer io (l, r, n);
        fx.process (io, io, n);
    });
}

struct Table
{
    // Rows gather here as the tests run, and the fixture prints them together at the end.
    std::ostringstream text;
    Table() { text << "effect                      level dB  peak    change dB  figure\n"; }

    /** A row: wet level against the dry phrase, peak, change against the dry phrase, and the
        effect's own figure. */
    void add (const std::string& name, const Output& out, const std::string& figure)
    {
        const auto& p = Phrase::get();
        // The sides are added before the ratio is taken, so a quiet side weighs little. With dry
        // RMS values of 0.1 and 0.1, wet values of 0.2 and 0 still read as 0 dB.
        const double level = db ((rms (out.left) + rms (out.right)) / (rms (p.left) + rms (p.right)));
        const double change = 0.5 * (change_db (out.left, p.left) + change_db (out.right, p.right));
        text << juce::String (name).paddedRight (' ', 26) << juce::String (level, 1).paddedLeft (' ', 10)
             << juce::String (std::max (peak (out.left), peak (out.right)), 2).paddedLeft (' ', 7)
             << juce::String (change, 1).paddedLeft (' ', 11) << "  " << figure << "\n";
    }
};

struct EffectsOnRealNotes : ::testing::Test
{
    static Table& table()
    {
        // GoogleTest builds a new fixture object for each test, so a member would lose its rows
        // between tests. The static local keeps them until TearDownTestSuite prints them after the
        // last test.
        static Table t;
        return t;
    }
    static void TearDownTestSuite() { std::cout << table().text.str(); }

    const Phrase& phrase = Phrase::get();

    // More than ten seconds of sound are required, 441000 samples at 44.1 kHz. A fatal failure in
    // SetUp keeps the test body from running, so an empty folder shows up as this message rather
    // than as misleading level failures.
    void SetUp() override { ASSERT_GT (phrase.left.size(), (size_t) (10 * phrase.rate)) << "no notes in " << TLVN_PITCH_NOTES_DIR; }

    /** Finite, and the wet level within lo..hi dB of the dry phrase, peak within max_peak (the
        phrase peaks at 0.98; one synth note is a square wave, whose edges a high-pass or a bell
        boost turns into spikes). */
    void expect_sane (const Output& out, double lo, double hi, float max_peak = 4.0f)
    {
        // Comes before the level and peak checks, which mean nothing on NaN. A failed ASSERT
        // returns from this helper only; the calling test carries on.
        ASSERT_TRUE (finite (out.left) && finite (out.right));
        const double level = db ((rms (out.left) + rms (out.right)) / (rms (phrase.left) + rms (phrase.right)));
        EXPECT_GE (level, lo);
        EXPECT_LE (level, hi);
        EXPECT_LE (std::max (peak (out.left), peak (out.right)), max_peak);
    }
};

TEST_F (EffectsOnRealNotes, StereoDelayEchoesAtItsTapTime)
{
    StereoDelay d;
    d.set_sample_rate (phrase.rate);
    d.mix = 1.0f;
    d.feedback_l = d.feedback_r = 0.4f;
    const int lag = (int) (0.3 * phrase.rate);
    // All four taps get the same delay, so both the output and the feedback repeat at multiples of
    // 300 ms: 13230 samples at 44.1 kHz.
    for (auto* tap : { &d.out_tap_l, &d.out_tap_r, &d.fb_tap_l, &d.fb_tap_r })
        tap->set_delay ((float) lag);
    const auto out = run_fx (d);
    expect_sane (out, -12.0, 3.0);
    // Measured one sample beyond the tap setting, at 13231 for 44.1 kHz. The value stays below 1
    // because the fed-back repeats add sound that does not match the first echo: if each is 0.4 of
    // the one before and they are unrelated, about sqrt (1 - 0.16) = 0.92 remains, which leaves
    // room above the limit of 0.7.
    const double at_lag = correlation (out.left, phrase.left, lag + 1);
    const double at_zero = correlation (out.left, phrase.left, 0);
    EXPECT_GT (at_lag, 0.7);
    EXPECT_LT (std::abs (at_zero), 0.5);
    table().add ("StereoDelay 300 ms fb 0.4", out,
                 "corr at 300 ms " + std::to_string (at_lag).substr (0, 5) + ", at 0 " + std::to_string (at_zero).substr (0, 5));
}

TEST_F (EffectsOnRealNotes, PingPongDelayAnswersOnTheRightFirst)
{
    StereoDelay2 d;
    d.ping_pong = 1.0f;
    d.feedback = 0.5f;
    d.time_ms = 250.0f;
    d.lowpass_hz = 8000.0f;
    d.highpass_hz = 80.0f;
    d.set_sample_rate (phrase.rate);
    const auto out = run_fx (d);
    expect_sane (out, -15.0, 3.0);
    const int lag = (int) (0.25 * phrase.rate);
    // Both inputs feed the first echo, which comes out on the right.
    std::vector<float> mono (phrase.left.size());
    // The sum is not halved, as correlation() ignores gain.
    for (size_t t = 0; t < mono.size(); ++t)
        mono[t] = phrase.left[t] + phrase.right[t];
    const double right_at_lag = correlation (out.right, mono, lag + 1);
    const double right_at_zero = correlation (out.right, mono, 0);
    const double left_at_lag = correlation (out.left, mono, lag + 1);
    EXPECT_GT (right_at_lag, 0.5);
    // Held notes resemble themselves 250 ms later too, so the echo shows as the stronger match.
    EXPECT_GT (right_at_lag, 1.5 * std::abs (right_at_zero));
    // Left and right are compared at the same lag, so this fails if the first echo comes out on
    // both sides equally, even when its timing is right.
    EXPECT_GT (right_at_lag, 1.5 * std::abs (left_at_lag)) << "the left answers one echo later";
    table().add ("StereoDelay2 ping-pong 250", out,
                 "R vs dry L+R at 250 ms " + std::to_string (right_at_lag).substr (0, 5) + ", at 0 "
                     + std::to_string (right_at_zero).substr (0, 5) + "; L at 250 ms " + std::to_string (left_at_lag).substr (0, 5));
}

TEST_F (EffectsOnRealNotes, ChorusWidensAMonoSourceAndKeepsTheLevel)
{
    Chorus c;
    c.thickness = 0.5f;
    c.depth = 0.5f;
    c.rate = 0.5f;
    c.feedback = 0.3f;
    c.set_sample_rate (phrase.rate);
    const auto out = run ([&c] (float* l, float* r, int n) {
        // The two inputs are now identical, with a correlation of 1, so any difference between the
        // output sides comes from the chorus itself.
        std::copy (l, l + n, r); // the left notes on both sides
        StereoBuffer io (l, r, n);
        c.process (io, io, n);
    });
    expect_sane (out, -9.0, 6.0);
    // Only the left side can be compared: the right input was overwritten with the left notes, so
    // phrase.right is not its dry signal.
    const double change = change_db (out.left, phrase.left);
    EXPECT_GT (change, -12.0) << "the chorus is heard";
    const double lr_out = correlation (out.right, out.left, 0);
    EXPECT_LT (std::abs (lr_out), 0.9) << "the sides differ";
    table().add ("Chorus thickness 0.5 (mono in)", out, "L/R corr out " + std::to_string (lr_out).substr (0, 5) + " (in 1)");
}

TEST_F (EffectsOnRealNotes, PhaserMovesTheSpectrumAtAnEvenLevel)
{
    Phaser p;
    p.rate = 0.5f;
    p.depth = 1.0f;
    p.centre_hz = 800.0f;
    p.feedback = 0.5f;
    p.set_sample_rate (phrase.rate);
    const auto out = run_fx (p);
    expect_sane (out, -9.0, 6.0);
    const double change = 0.5 * (change_db (out.left, phrase.left) + change_db (out.right, phrase.right));
    // -15 dB means that the difference from the dry signal has at least about 18 % of the dry RMS.
    EXPECT_GT (change, -15.0) << "the phaser is heard";
    table().add ("Phaser depth 1 fb 0.5", out, "");
}

TEST_F (EffectsOnRealNotes, ChannelEqIsExactWhenOffAndShapesWhenOn)
{
    ChannelEQ off;
    off.set_sample_rate (phrase.rate);
    const auto same = run_fx (off);
    // Vector equality is exact for each sample, so even rounding from a filter set to neutral
    // would fail here.
    EXPECT_EQ (same.left, phrase.left);
    EXPECT_EQ (same.right, phrase.right);
    table().add ("ChannelEQ all off", same, "bit-exact");

    ChannelEQ hp;
    hp.hp_on = 1.0f;
    hp.hp_hz = 500.0f;
    hp.set_sample_rate (phrase.rate);
    const auto cut = run_fx (hp);
    // The upper limit is 0 dB because a high-pass should take energy away and add none.
    expect_sane (cut, -30.0, 0.0);

    ChannelEQ boost;
    boost.bell1_on = 1.0f;
    boost.bell1_hz = 2000.0f;
    boost.bell1_db = 12.0f;
    boost.set_sample_rate (phrase.rate);
    const auto lifted = run_fx (boost);
    // +12 dB is a factor of 3.98 and would bring the phrase's peak of 0.98 to 3.9, so the default
    // limit of 4 leaves no room for overshoot at steep edges; hence 8.
    expect_sane (lifted, 0.0, 12.0, 8.0f);
    const double cut_db = db ((rms (cut.left) + rms (cut.right)) / (rms (phrase.left) + rms (phrase.right)));
    const double lift_db = db ((rms (lifted.left) + rms (lifted.right)) / (rms (phrase.left) + rms (phrase.right)));
    EXPECT_LT (cut_db, -1.0) << "the notes hold energy below 500 Hz";
    EXPECT_GT (lift_db, 0.5);
    table().add ("ChannelEQ high-pass 500", cut, "");
    table().add ("ChannelEQ bell 2k +12", lifted, "");
}

TEST_F (EffectsOnRealNotes, SmartEqIsExactAtZeroAndWarmsAtOne)
{
    const auto with = [&] (float warmth, float air) {
        // SmartEQ works on one channel, so each side has its own with its own filter memories. The
        // pair is shared because std::function needs a copyable callable: copies of the lambda
        // then use the same filters, and the pair lives as long as they do.
        auto pair = std::make_shared<std::array<SmartEQ, 2>>();
        for (auto& e : *pair)
        {
            e.set_sample_rate (phrase.rate);
            e.set_params (0.0f, 0.0f, warmth, 0.0f, air);
        }
        return run ([pair] (float* l, float* r, int n) {
            (*pair)[0].process (l, n);
            (*pair)[1].process (r, n);
        });
    };
    const auto zero = with (0.0f, 0.0f);
    EXPECT_EQ (zero.left, phrase.left);
    EXPECT_EQ (zero.right, phrase.right);
    table().add ("SmartEQ all 0", zero, "bit-exact");

    const auto warm = with (1.0f, 0.0f);
    // A full warmth boost raises the range it acts on by about 6 dB, so the level of the whole
    // phrase may not rise by much more than that.
    expect_sane (warm, 0.0, 6.5);
    const auto airy = with (0.0f, 1.0f);
    expect_sane (airy, -1.0, 6.5);
    EXPECT_GT (change_db (warm.left, phrase.left), -20.0) << "warmth is heard";
    table().add ("SmartEQ warmth 1", warm, "");
    table().add ("SmartEQ air 1", airy, "");
}

TEST_F (EffectsOnRealNotes, GrainsPlayTheRecordingBack)
{
    GrainFx g;
    auto& e = *g.impl;
    e.rate = 20.0f;
    e.overlap = 2.0f;
    e.scan_speed = 0.0f; // grains start up to 100 ms behind the recording position
    e.spread = 0.5f;
    e.detune_st = 0.2f;
    // A fixed seed makes the random choices the same in each run, so the level and peak cannot
    // drift in and out of the limits.
    e.random.setSeed (1);
    g.set_sample_rate (phrase.rate);
    const auto out = run_fx (g);
    expect_sane (out, -15.0, 3.0);

    GrainFx glitter;
    glitter.impl->rate = 20.0f;
    glitter.impl->overlap = 6.0f;
    glitter.impl->scan_speed = 0.0f;
    glitter.impl->glitter = 1.0f;
    glitter.impl->random.setSeed (1);
    glitter.set_sample_rate (phrase.rate);
    const auto sparkle = run_fx (glitter);
    expect_sane (sparkle, -15.0, 3.0);
    table().add ("GrainFx 20/s overlap 2", out, "");
    table().add ("GrainFx overlap 6 glitter 1", sparkle, "");
}

TEST_F (EffectsOnRealNotes, MicroLooperSlicesTheNotesForwardsAndBackwards)
{
    for (const int reverse : { 0, 1 })
    {
        // A new looper for each direction, so that nothing recorded in the forward pass sounds in
        // the reverse one.
        auto looper = std::make_unique<MicroLooper> (phrase.rate);
        const auto out = run ([&looper, reverse] (float* l, float* r, int n) {
            looper->update_controls (0.5f, 0.5f, 1.0f, reverse);
            looper->process (l, r, n);
        });
        expect_sane (out, -20.0, 6.0, 6.0f);
        const double change = 0.5 * (change_db (out.left, phrase.left) + change_db (out.right, phrase.right));
        // For scale: a silent output gives 0 dB and an unrelated signal of the dry level about +3
        // dB, whereas the input with a little added lies far below -3 dB.
        EXPECT_GT (change, -3.0) << "a texture of its own, not the input";
        table().add (reverse ? "MicroLooper 0.5 reverse" : "MicroLooper 0.5 forward", out, "");
    }
}

TEST_F (EffectsOnRealNotes, MicroLooperKeepsTheInputsLevelAtEveryDensity)
{
    // All six loopers read 400 ms back, so where slices overlap they add up in phase; the decay
    // feeds each line again 1.2 s later (0.8 is the block's default).
    const double in_rms = 0.5 * (rms (phrase.left) + rms (phrase.right));
    const float in_peak = std::max (peak (phrase.left), peak (phrase.right));
    for (const float feedback : { 0.5f, 0.8f })
        for (const float dense : { 0.0f, 0.5f, 1.0f })
            for (const int reverse : { 0, 1 })
            {
                // Each of the 2 x 3 x 2 = 12 settings starts with an empty looper; otherwise the
                // decaying sound of one setting would count towards the level of the next.
                auto looper = std::make_unique<MicroLooper> (phrase.rate);
                const auto out = run ([&] (float* l, float* r, int n) {
                    looper->update_controls (dense, feedback, 1.0f, reverse);
                    looper->process (l, r, n);
                });
                ASSERT_TRUE (finite (out.left) && finite (out.right));
                // Level and peak are both taken relative to the input, so the limits of 3 dB and 6
                // dB mean at most about 1.41 times its RMS and 2 times its peak.
                const double level = db (0.5 * (rms (out.left) + rms (out.right)) / in_rms);
                const double peak_db = db (std::max (peak (out.left), peak (out.right)) / in_peak);
                const auto what = "dense " + std::to_string (dense) + ", decay " + std::to_string (feedback)
                                  + (reverse ? ", reverse" : ", forward");
                EXPECT_LE (level, 3.0) << what;
                EXPECT_LE (peak_db, 6.0) << what;
                // Sparse slices at density 0 leave long gaps, and the level law lowers density 1.
                EXPECT_GT (level, -20.0) << what;
                // Limits the table to three rows, one for each density; the checks above cover all
                // the settings.
                if (feedback == 0.8f && reverse == 0)
                    table().add ("MicroLooper dense " + juce::String (dense, 1).toStdString(), out,
                                 "peak " + juce::String (peak_db, 1).toStdString() + " dB over the input's");
            }
}

TEST_F (EffectsOnRealNotes, ModalBankRingsTheNotesWithinFullScale)
{
    // One bank for each side, because process() takes a single channel and the ringing modes must
    // not mix left with right.
    std::array<ModalBank, 2> banks { ModalBank (0), ModalBank (0) };
    for (auto& b : banks)
    {
        b.set_sample_rate (phrase.rate);
        b.set_params (220.0f, 0.5f, 0.0f, 0.0f);
    }
    const auto out = run ([&banks] (float* l, float* r, int n) {
        banks[0].process (l, n);
        banks[1].process (r, n);
    });
    // The peak limit is 1 here rather than the default 4: the bank has to stay within full scale
    // on its own.
    expect_sane (out, -30.0, 6.0, 1.0f);
    table().add ("ModalBank OVERTONES 220 Hz", out, "");
}

TEST_F (EffectsOnRealNotes, TrainedBanksLeadWithAHarmonicOfTheNote)
{
    // The trainer's reference is the strongest peak: for a pitched note, one of its harmonics.
    const auto all = test::read_real_notes();
    int notes = 0, on_harmonic = 0, fundamental = 0, modes = 0;
    // Every seventh note is trained, to keep the run short while still spanning the collection.
    // More than 30 trained notes are demanded below, which takes at least 211 recordings.
    for (size_t i = 0; i < all.size(); i += 7)
    {
        double rate = 0.0;
        const auto samples = all[i].samples (&rate);
        // Has to exist before the training call, whose log lines it collects.
        test::LogCapture log;
        const auto bank = ModalBank::create_from_wav (samples, rate, 0, 0, all[i].file.getFileNameWithoutExtension(), 220.0f);
        // The reference frequency is read from the second captured line, as the number after its
        // last space. Adding a log line before it, or text after the number, would break this
        // parsing.
        const double reference = log.texts()[1].fromLastOccurrenceOf (" ", false, false).getDoubleValue();
        const double harmonic = reference / all[i].pitch_hz;
        ++notes;
        // With a pitch of 220 Hz, a reference of 659 Hz gives 2.995, which is within 1 % of 3 and
        // counts. The test for at least 1 comes first because a ratio below 0.5 rounds to 0, and
        // the division would then be by zero.
        on_harmonic += std::round (harmonic) >= 1.0 && std::abs (harmonic / std::round (harmonic) - 1.0) < 0.01;
        fundamental += std::abs (harmonic - 1.0) < 0.01;
        modes += bank.num_modes();
        // The mode ratios are relative to the reference, so the first mode has to be the reference
        // itself.
        EXPECT_EQ (bank.ratios[0], 1.0f);
        EXPECT_GE (bank.num_modes(), 2);
        EXPECT_LE (bank.num_modes(), 32);
    }
    ASSERT_GT (notes, 30);
    // A share rather than all of them: with 31 notes the limit is 24.8, so 25 must match.
    EXPECT_GE (on_harmonic, 0.8 * notes);
    table().text << "ModalBank training on " << notes << " notes: reference on a harmonic (1 %) " << on_harmonic
                 << ", on the fundamental " << fundamental << ", modes " << juce::String ((double) modes / notes, 1)
                 << " on average\n";
}

#endif

} // namespace
} // namespace tlvn
