/*
 * Tests how a magnitude spectrum becomes a colour: its noisiness sets the saturation, its centroid
 * the brightness and the nearest prototype band profiles the hue. Hand-made spectra go through
 * create_clr_from_mag, and the results are read from the returned colour or, where its 8-bit
 * channels are too coarse, from the logged numbers, for which a LogCapture must exist before the
 * call. Further tests cover the embedded prototype table, the refusal of damaged tables and the
 * layer spectra that Decomposer::compute_clrs stores in a set.
 */
#include "BinaryData.h"
#include "resynth/decomposer.h"
#include "resynth/nmf_set.h"
#include "resynth/timbre_color.h"
#include "support/log_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>

namespace tlvn
{
namespace timbre_color_test
{

constexpr double rate = 44100.0;
// Bin b lies at b * 44100 / 2048 Hz, about 21.53 Hz apart, so bin 93 is near 2003 Hz.
constexpr int bins = 1024;

/** A spectrum of `bins` bins at 44100 Hz, zero but for the given bins. */
juce::Array<float> spectrum_with (std::initializer_list<std::pair<int, float>> peaks)
{
    juce::Array<float> mags;
    mags.insertMultiple (0, 0.0f, bins);
    // Bins must lie in 0 to 1023: juce::Array::set appends when the index is past the end, which
    // would lengthen the spectrum. If a bin is given twice, the last value stays.
    for (const auto& [bin, value] : peaks)
        mags.set (bin, value);
    return mags;
}

/** A number that the log line "Colour: ..." gave for `name`. */
double logged_value (const test::LogCapture& capture, const juce::String& name)
{
    // The space before the name keeps it from matching the end of a longer name. A name that the
    // line lacks reads as 0, since the text after it is then empty.
    for (const auto& line : capture.new_lines())
        if (line.contains ("Colour: "))
            return line.fromFirstOccurrenceOf (" " + name + "=", false, false)
                .upToFirstOccurrenceOf (" ", false, false)
                .getDoubleValue();
    // ADD_FAILURE marks the test as failed but lets it go on, so a value must still be returned.
    ADD_FAILURE() << "no colour line";
    return -1.0;
}

/** Prototypes whose band profiles are unit vectors in bands 0, 1, 2, … with the given hues. */
HueList unit_prototypes (std::initializer_list<float> hues)
{
    // The profiles are mutually orthogonal, so a spectrum with equal weight in two bands is
    // equally far from both of their prototypes. Give at most num_bands hues, or the profile grows
    // past its length.
    HueList list;
    int band = 0;
    for (const float hue : hues)
    {
        juce::Array<float> profile;
        profile.insertMultiple (0, 0.0f, TimbreColor::num_bands);
        profile.set (band++, 1.0f);
        list.prototypes.add (profile);
        list.hues.add (hue);
    }
    return list;
}

double circular_distance (double a, double b)
{
    const double d = std::abs (a - b);
    return std::min (d, 1.0 - d);
}

TEST (TimbrePrototypes, TheEmbeddedTableHoldsOneHundredFiftyProfilesPeakingAtOne)
{
    int size = 0;
    const char* data = BinaryData::getNamedResource ("timbre_prototypes_bin", size);
    // Two 4-byte counts, then 150 records of 20 bands and one hue as 4-byte floats: 8 + 150 * 21 *
    // 4 = 12608.
    ASSERT_EQ (size, 12608);

    HueList list;
    ASSERT_TRUE (list.read_from (data, size_t (size)));
    ASSERT_EQ (list.hues.size(), 150);

    std::map<int, int> peak_bands;
    float lowest_hue = 1.0f;
    float highest_hue = 0.0f;
    for (int i = 0; i < 150; ++i)
    {
        const auto& profile = list.prototypes.getReference (i);
        ASSERT_EQ (profile.size(), 20);
        const auto* peak = std::max_element (profile.begin(), profile.end());
        EXPECT_EQ (*peak, 1.0f) << i;
        EXPECT_GE (*std::min_element (profile.begin(), profile.end()), 0.0f) << i;
        ++peak_bands[int (peak - profile.begin())];
        lowest_hue = std::min (lowest_hue, list.hues[i]);
        highest_hue = std::max (highest_hue, list.hues[i]);
    }

    // The counts add up to 54 + 29 + 26 + 24 + 17 = 150, so no profile peaks above band 8.
    EXPECT_EQ (peak_bands[0], 54);
    EXPECT_EQ (peak_bands[1], 29);
    EXPECT_EQ (peak_bands[2], 26);
    EXPECT_EQ (peak_bands[3], 24);
    EXPECT_EQ (peak_bands[4] + peak_bands[5] + peak_bands[6] + peak_bands[7] + peak_bands[8], 17);
    EXPECT_EQ (lowest_hue, 0.0f);
    EXPECT_FLOAT_EQ (highest_hue, 0.9756f);

    // Spot checks at several depths of the table: a wrong record stride or a misplaced hue would
    // leave the first record plausible but shift the later ones.
    struct Anchor
    {
        int record;
        float band_1, band_8;
        float hue;
    };
    for (const auto& a : { Anchor { 0, 1.000f, 0.005f, 0.3333f }, Anchor { 2, 0.250f, 0.012f, 0.0944f },
                           Anchor { 10, 0.312f, 0.472f, 0.9540f }, Anchor { 66, 0.725f, 1.000f, 0.0f } })
    {
        EXPECT_FLOAT_EQ (list.prototypes[a.record][1], a.band_1) << a.record;
        EXPECT_FLOAT_EQ (list.prototypes[a.record][8], a.band_8) << a.record;
        EXPECT_FLOAT_EQ (list.hues[a.record], a.hue) << a.record;
    }
}

TEST (TimbrePrototypes, ADamagedTableReadsAsEmpty)
{
    // The byte count is independent of the two header numbers, so a header can promise more than
    // the data holds.
    const auto table = [] (int n, int d, int records_bytes)
    {
        juce::MemoryOutputStream out;
        out.writeInt (n);
        out.writeInt (d);
        out.writeRepeatedByte (0, size_t (records_bytes));
        return out.getMemoryBlock();
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        bool readable;
    };
    // Two records of three bands and a hue take 2 * 4 * 4 = 32 bytes. With the huge counts, d + 1
    // already exceeds a 32-bit int, so a size check that wrapped round could accept the 64 bytes.
    const Case cases[] = {
        { "whole", table (2, 3, 2 * 4 * 4), true },    { "one byte short", table (2, 3, 2 * 4 * 4 - 1), false },
        { "no records", table (0, 3, 0), false },      { "negative count", table (-1, 3, 64), false },
        { "no bands", table (2, 0, 64), false },       { "huge count", table (0x7fffffff, 0x7fffffff, 64), false },
        { "no header", juce::MemoryBlock (4), false },
    };

    for (const auto& c : cases)
    {
        HueList list;
        EXPECT_EQ (list.read_from (c.data.getData(), c.data.getSize()), c.readable) << c.name;
        // A refused table must leave both lists empty, with no half-read records.
        EXPECT_EQ (list.hues.isEmpty(), ! c.readable) << c.name;
        EXPECT_EQ (list.prototypes.size(), list.hues.size()) << c.name;
    }
}

TEST (TimbrePrototypes, TheProcessReadsTheTableOnce)
{
    // The capture starts before the first call here, because the line being counted is logged when
    // the table is read.
    test::LogCapture capture;
    const auto first = TimbreColor::get_hue_list();
    const auto second = TimbreColor::get_hue_list();

    // Both calls must hand out the same list, not two equal copies.
    EXPECT_EQ (first, second);
    EXPECT_EQ (first->hues.size(), 150);
    int reads = 0;
    for (const auto& line : capture.new_lines())
        reads += line.endsWith (" [ STATIC ] (-) Read binary with 150 prototypes.") ? 1 : 0;
    EXPECT_EQ (reads, 1);
}

TEST (TimbreColor, SaturationFallsWithNoisiness)
{
    struct Case
    {
        const char* name;
        juce::Array<float> mags;
        float saturation;
    };

    juce::Array<float> flat;
    flat.insertMultiple (0, 1.0f, bins);

    const Case cases[] = {
        { "flat", flat, 0.0f },
        { "single bin", spectrum_with ({ { 100, 1.0f } }), 1.0f },
        { "empty", {}, 1.0f },
    };

    for (const auto& c : cases)
    {
        test::LogCapture capture;
        const auto colour = TimbreColor::create_clr_from_mag (c.mags, rate);
        EXPECT_EQ (colour.getAlpha(), 255) << c.name;
        // The log gives the saturation before it is rounded into the colour, hence the tight
        // tolerance; the colour itself is only good to one step of 1/255.
        EXPECT_NEAR (logged_value (capture, "sat"), c.saturation, 1e-6) << c.name;
        EXPECT_NEAR (colour.getSaturation(), c.saturation, 1.0f / 255.0f) << c.name;
    }
}

TEST (TimbreColor, BrightnessFollowsTheCentroidFromFloorToTop)
{
    struct Case
    {
        const char* name;
        juce::Array<float> mags;
        float brightness;
    };

    const Case cases[] = {
        { "empty", {}, 0.4f },
        // Bin 1 is about 21.5 Hz: a centroid below 55 Hz gets the floor.
        { "very low", spectrum_with ({ { 1, 1.0f } }), 0.4f },
        // 2 kHz is above the 1.8 kHz from which the brightness is at its top.
        { "bright", spectrum_with ({ { 93, 1.0f } }), 0.9f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (TimbreColor::create_clr_from_mag (c.mags, rate).getBrightness(), c.brightness, 1.0f / 255.0f)
            << c.name;

    // Between the ends the curve rises with the centroid.
    float previous = 0.0f;
    // About 366, 538 and 861 Hz, all between the 55 Hz floor and the 1.8 kHz top, where the
    // brightness is not yet clamped.
    for (const int bin : { 17, 25, 40 })
    {
        const float brightness =
            TimbreColor::create_clr_from_mag (spectrum_with ({ { bin, 1.0f } }), rate).getBrightness();
        EXPECT_GT (brightness, previous) << bin;
        previous = brightness;
    }
}

TEST (TimbreColor, HueAveragesTheTwoNearestPrototypesOnTheCircle)
{
    // Band 0 reaches up to about 133 Hz (bin 6 at 44.1 kHz); bin 7 lies in band 1.
    const auto band_0 = spectrum_with ({ { 1, 1.0f } });
    const auto bands_0_and_1 = spectrum_with ({ { 1, 1.0f }, { 7, 1.0f } });

    struct Case
    {
        const char* name;
        HueList list;
        juce::Array<float> mags;
        double hue;
    };
    const Case cases[] = {
        // Equally far from hues either side of red: red, not the arithmetic mean 0.5.
        { "across red", unit_prototypes ({ 0.95f, 0.05f, 0.5f }), bands_0_and_1, 0.0 },
        // On a prototype, with the next one at a positive distance: exactly its hue.
        { "on a prototype", unit_prototypes ({ 0.3f, 0.6f }), band_0, 0.3 },
        // Both nearest at distance 0 weigh nothing: the angle of (0, 0) is 0.
        { "two at zero",
          []
          {
              // Both prototypes now share one profile but keep the hues 0.3 and 0.6, so a spectrum
              // in band 0 is at distance 0 from each.
              auto l = unit_prototypes ({ 0.3f, 0.6f });
              l.prototypes.set (1, l.prototypes[0]);
              return l;
          }(),
          band_0, 0.0 },
        // The nearer prototype weighs more: the result lies closer to its hue.
        { "nearer weighs more", unit_prototypes ({ 0.2f, 0.4f }), spectrum_with ({ { 1, 1.0f }, { 7, 0.5f } }), -1.0 },
    };

    for (const auto& c : cases)
    {
        test::LogCapture capture;
        // The colour is dropped on purpose: its 8-bit channels could not show a hue to within
        // 1e-6.
        TimbreColor::create_clr_from_mag (c.mags, rate, c.list);
        const double hue = logged_value (capture, "hue");
        // A negative hue marks the case without an exact expectation. There the result must lie
        // between 0.2, the nearer hue, and 0.3, the midpoint of 0.2 and 0.4. The circular distance
        // lets 0.9999999 pass for 0.
        if (c.hue >= 0.0)
            EXPECT_NEAR (circular_distance (hue, c.hue), 0.0, 1e-6) << c.name;
        else
            EXPECT_TRUE (hue > 0.2 && hue < 0.3) << c.name << ": " << hue;
    }
}

TEST (TimbreColor, WithoutATableTheHueIsRandomAndTheErrorLogged)
{
    test::LogCapture capture;
    const auto colour = TimbreColor::create_clr_from_mag (spectrum_with ({ { 100, 1.0f } }), rate, HueList());

    // With a random hue, only the error and the saturation, which does not depend on the table,
    // can be checked.
    EXPECT_EQ (capture.static_errors(), juce::StringArray ("Could not create hue list"));
    EXPECT_NEAR (colour.getSaturation(), 1.0f, 1.0f / 255.0f);
}

TEST (TimbreColor, ComputeClrsMakesTheFourLayerSpectraWithColours)
{
    // One column per layer, each with a single peak, at bins 10, 110, 210 and 310. Bin 10 is near
    // 215 Hz and bin 110 near 2369 Hz, already past the top of the brightness curve, so only the
    // first and last layers are compared below.
    FloatMatrix W = FloatMatrix::Zero (1025, 4);
    for (int k = 0; k < 4; ++k)
        W (10 + 100 * k, k) = 1.0f;

    auto set = std::make_shared<NMFSet> (false);
    Decomposer::compute_clrs (set, W, rate);

    for (int k = 0; k < 4; ++k)
    {
        const auto& spectrum = set->spectra[size_t (k)];
        ASSERT_NE (spectrum, nullptr);
        // One less than the 1025 rows of W. The peaks keep their row numbers, so it is the top row
        // that is left out.
        EXPECT_EQ (spectrum->size, 1024);
        // Rows that are zero must not become partials; only the peak remains.
        ASSERT_EQ (spectrum->partials.size(), 1);
        EXPECT_EQ (spectrum->partials[0].bin, 10 + 100 * k);
        EXPECT_EQ (spectrum->colour.getAlpha(), 255);
    }
    // Higher layers are brighter.
    EXPECT_LT (set->spectra[0]->colour.getBrightness(), set->spectra[3]->colour.getBrightness());
}

} // namespace
} // namespace tlvn
