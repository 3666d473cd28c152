/*
 * Measures how closely the pitch estimate matches a known frequency, with the error in cents.
 * Synthetic tones built from lists of partials cover weak or missing fundamentals, extreme keys
 * and short input, and a second test covers input without a usable period or rate, which must give
 * the fallback. When TLVN_PITCH_NOTES_DIR is defined, recorded notes are also estimated, scored
 * per family and in total, and printed as a table before the totals are held to minimum rates.
 */
#include "resynth/spectral_analysis.h"
#include "resynth/wav_loader.h"
#include "support/real_notes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <vector>

namespace tlvn
{
namespace pitch_estimation_test
{

constexpr double two_pi = juce::MathConstants<double>::twoPi;

/** Partials of f0 as (harmonic number, amplitude, phase). */
struct Partial
{
    // Multiple of f0; the list may leave out 1, which gives a tone without its fundamental.
    int harmonic;
    double amplitude;
    double phase = 0.0;
};

// Sums the partials without scaling, so the peak can exceed 1. Nothing here drops a partial above
// half the rate, where it would fold back to another frequency, so callers keep f0 times the
// highest harmonic below that.
FloatArray::Floats tone (double f0, double rate, int length, const std::vector<Partial>& partials)
{
    FloatArray::Floats x;
    // The samples must exist as zeros first, because each partial is added on top of them.
    x.insertMultiple (0, 0.0f, length);
    for (const auto& p : partials)
        for (int i = 0; i < length; ++i)
            x.getReference (i) += float (p.amplitude * std::sin (two_pi * f0 * p.harmonic * i / rate + p.phase));
    return x;
}

double cents_between (double estimate, double truth)
{
    // Positive when the estimate is sharp: an octave too high is 1200, an octave too low −1200.
    // Both values must be above zero for the result to be finite.
    return 1200.0 * std::log2 (estimate / truth);
}

TEST (PitchEstimation, FindsThePeriodOfHarmonicTones)
{
    // The seed makes the phases repeat from run to run, though another standard library may turn
    // the same generator output into other values.
    std::mt19937 random (7);
    std::uniform_real_distribution<double> phase (0.0, two_pi);
    std::vector<Partial> random_phases;
    for (int k = 1; k <= 12; ++k)
        random_phases.push_back ({ k, 1.0 / k, phase (random) });

    struct Case
    {
        const char* what;
        double f0;
        double rate;
        int length;
        std::vector<Partial> partials;
    };
    const Case cases[] = {
        // One second of 330 Hz: a sum of frames as waveforms cancels the fundamental.
        { "330 Hz for a second", 330.0, 44100.0, 44100, { { 1, 1.0 } } },
        { "missing fundamental", 220.0, 44100.0, 44100, { { 2, 1.0 }, { 3, 0.8 }, { 4, 0.6 }, { 5, 0.4 } } },
        { "fundamental 20 dB below the 2nd", 196.0, 44100.0, 44100, { { 1, 0.1 }, { 2, 1.0 } } },
        { "weak fundamental among partials", 196.0, 44100.0, 44100, { { 1, 0.1 }, { 2, 1.0 }, { 3, 0.3 } } },
        { "strong 7th harmonic", 329.63, 44100.0, 44100,
          { { 1, 0.3 }, { 2, 0.3 }, { 3, 0.5 }, { 5, 0.5 }, { 7, 1.0 } } },
        { "random partial phases", 146.83, 44100.0, 44100, random_phases },
        { "random phases at 96 kHz", 146.83, 96000.0, 96000, random_phases },
        { "lowest key", 32.7, 48000.0, 48000, random_phases },
        { "highest key", 4186.0, 44100.0, 22050, { { 1, 1.0 }, { 2, 0.3 } } },
        { "shorter than a frame", 440.0, 44100.0, 3000, { { 1, 1.0 }, { 2, 0.5 } } },
        // Periods that fall between samples, with upper partials near the top of the band (the
        // shape of a high reed or organ note played back): whole lags misjudge them.
        { "4186 Hz with a strong 2nd partial at 48 kHz", 4186.0, 48000.0, 24000,
          { { 1, 0.5 }, { 2, 1.0 }, { 3, 0.3 }, { 4, 0.06 }, { 5, 0.07 } } },
        { "3951 Hz with a strong 2nd partial at 44.1 kHz", 3951.07, 44100.0, 22050,
          { { 1, 0.5 }, { 2, 1.0 }, { 3, 0.3 }, { 4, 0.1 }, { 5, 0.1 } } },
        { "3136 Hz with five partials at 48 kHz", 3136.0, 48000.0, 24000,
          { { 1, 0.4 }, { 2, 1.0 }, { 3, 0.5 }, { 4, 0.3 }, { 5, 0.2 }, { 6, 0.2, 1.0 }, { 7, 0.1 } } },
        { "2093 Hz with partials to the top at 48 kHz", 2093.0, 48000.0, 24000,
          { { 1, 0.3 }, { 2, 1.0 }, { 4, 0.5 }, { 6, 0.4 }, { 8, 0.3 }, { 10, 0.3 } } },
    };

    for (const auto& c : cases)
    {
        const double estimate = PitchEstimation::estimate_pitch_in_hz (tone (c.f0, c.rate, c.length, c.partials), c.rate);
        // Three cents is about 0.17 %, or 7 Hz at 4186 Hz. That period is 11.47 samples at 48 kHz,
        // and rounding it to 11 would already be 72 cents sharp, so the estimate has to resolve
        // fractions of a sample.
        EXPECT_NEAR (cents_between (estimate, c.f0), 0.0, 3.0) << c.what << ": " << estimate << " Hz";
    }
}

TEST (PitchEstimation, NoPeriodGivesTheFallback)
{
    FloatArray::Floats silence;
    silence.insertMultiple (0, 0.0f, 20000);

    std::mt19937 random (3);
    std::normal_distribution<float> gauss;
    FloatArray::Floats noise;
    for (int i = 0; i < 44100; ++i)
        noise.add (gauss (random));

    // These alternate with a clear period of two samples, but four samples are too few for an
    // estimate.
    const FloatArray::Floats few { 0.5f, -0.5f, 0.5f, -0.5f };
    // A clean tone, so in the checks of bad rates only the rate can cause the fallback.
    const auto fine = tone (440.0, 44100.0, 44100, { { 1, 1.0 } });

    EXPECT_EQ (PitchEstimation::estimate_pitch_in_hz (silence, 44100.0), PitchEstimation::fallback_hz);
    EXPECT_EQ (PitchEstimation::estimate_pitch_in_hz (noise, 44100.0), PitchEstimation::fallback_hz);
    EXPECT_EQ (PitchEstimation::estimate_pitch_in_hz ({}, 44100.0), PitchEstimation::fallback_hz);
    EXPECT_EQ (PitchEstimation::estimate_pitch_in_hz (few, 44100.0), PitchEstimation::fallback_hz);
    for (const double rate : { 0.0, -44100.0, std::nan (""), std::numeric_limits<double>::infinity() })
        EXPECT_EQ (PitchEstimation::estimate_pitch_in_hz (fine, rate), PitchEstimation::fallback_hz) << rate;

    // An absurd rate bounds its own search instead of allocating for it.
    EXPECT_GT (PitchEstimation::estimate_pitch_in_hz (fine, 1.0e12), 0.0);
}

#ifdef TLVN_PITCH_NOTES_DIR
/** Within 50 cents and within 1 % (17.2 cents), per family of General MIDI instruments. */
struct Score
{
    int notes = 0;
    int within_50_cents = 0;
    int within_1_percent = 0;
    int octave_errors = 0;

    // Takes the signed error of one note. The counts overlap: a note within 1 % is also within 50
    // cents.
    void add (double cents)
    {
        ++notes;
        within_50_cents += std::abs (cents) <= 50.0;
        within_1_percent += std::abs (cents) <= 1200.0 * std::log2 (1.01);
        const double octaves = std::abs (cents) / 1200.0;
        // Counts errors near a whole number of octaves. An error of −1190 cents is 10 from one
        // octave and counts; 1902 cents is 498 from two octaves and does not. The half-octave
        // condition keeps out correct notes, which are near zero octaves.
        octave_errors += octaves > 0.5 && std::abs (octaves - std::round (octaves)) * 1200.0 <= 50.0;
    }

    juce::String row (const juce::String& name) const
    {
        // The divisor is at least 1, so a score without notes prints 0.0 rather than dividing by
        // zero.
        const auto percent = [this] (int n) { return juce::String (100.0 * n / std::max (1, notes), 1); };
        return name.paddedRight (' ', 22) + juce::String (notes).paddedLeft (' ', 6)
               + percent (within_50_cents).paddedLeft (' ', 10) + percent (within_1_percent).paddedLeft (' ', 10)
               + juce::String (octave_errors).paddedLeft (' ', 8);
    }
};

TEST (PitchEstimation, RealInstrumentNotes)
{
    std::map<juce::String, Score> by_family;
    Score all;
    juce::StringArray misses;

    for (const auto& note : test::read_real_notes())
    {
        double rate = 0.0;
        // Has to come before the estimate, since it is given the address of the rate. A rate left
        // at 0 would produce the fallback pitch.
        const auto samples = note.samples (&rate);
        const double estimate = PitchEstimation::estimate_pitch_in_hz (samples, rate);
        const double cents = cents_between (estimate, note.pitch_hz);
        by_family[note.family].add (cents);
        all.add (cents);
        // The same limit as within_50_cents, so the list names exactly the notes that count leaves
        // out, octave errors included.
        if (std::abs (cents) > 50.0)
            misses.add (note.file.getFileName() + " (" + note.family + ") " + juce::String (note.pitch_hz, 1)
                        + " Hz, estimate " + juce::String (estimate, 1) + " Hz");
    }

    std::ostringstream table;
    table << "family                 notes  <=50 ct %    <=1 % %  octave\n";
    for (const auto& [family, score] : by_family)
        table << score.row (family) << "\n";
    table << all.row ("all") << "\n";
    for (const auto& miss : misses)
        table << "  miss: " << miss << "\n";
    std::cout << table.str();

    // The limits grow with the number of notes: 200 notes need 194 within 50 cents and 180 within
    // 1 %. Only the total is held to them; the family rows are there to show where misses gather.
    EXPECT_GE (all.within_50_cents, 0.97 * all.notes);
    EXPECT_GE (all.within_1_percent, 0.90 * all.notes);
}
#endif

} // namespace
} // namespace tlvn
