/*
 * Tests the conversion of a sound from one sample rate to another: the length it should get, where
 * an impulse lands, which tones survive and what unusable rates or an empty input give. A caller
 * computes the length with output_length and hands it to convert, which returns exactly that many
 * samples when both rates are usable. The inputs are sines, single impulses and noise from a fixed
 * seed, so each run sees the same samples.
 */
#include "resynth/sample_rate_converter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace tlvn
{
namespace sample_rate_converter_test
{

// Each phase is computed afresh from the index in double precision, so no rounding error builds up
// over a long tone.
FloatArray::Floats sine (double frequency, double rate, int length)
{
    FloatArray::Floats x;
    for (int i = 0; i < length; ++i)
        x.add (float (std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate)));
    return x;
}

// Covers the half-open range from `from` up to but not including `to`, which must not be empty, or
// the division is by zero. A full-scale sine gives about 0.707.
double rms (const FloatArray::Floats& x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += double (x[i]) * x[i];
    return std::sqrt (sum / (to - from));
}

TEST (SampleRateConverter, OutputLengthRoundsHalfUp)
{
    struct Case
    {
        juce::int64 length;
        double from, to;
        juce::int64 expected;
    };
    const Case cases[] = {
        { 48000, 48000.0, 44100.0, 44100 },                                   // 44100 exactly
        { 1001, 48000.0, 44100.0, 920 },                                      // 919.66 + 0.5
        { 1, 96000.0, 44100.0, 0 },                                           // 0.459 + 0.5
        { 1000, 22050.0, 44100.0, 2000 },   { 3, 44100.0 * 2.0, 44100.0, 2 }, // 1.5 + 0.5
        { 1000, 0.0, 44100.0, 0 },          { 1000, std::numeric_limits<double>::infinity(), 44100.0, 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SampleRateConverter::output_length (c.length, c.from, c.to), c.expected)
            << c.length << " at " << c.from;
}

TEST (SampleRateConverter, KeepsAnImpulseInPlace)
{
    struct Case
    {
        double from;
        int impulse_at;
        int expected_at;
    };
    // Each position maps to a whole output index, impulse_at * 44100 / from, so the peak falls on
    // a sample and not between two: 4800 * 44100 / 48000 = 4410.
    const Case cases[] = {
        { 48000.0, 4800, 4410 },
        { 22050.0, 1000, 2000 },
        { 96000.0, 9600, 4410 },
        { 44100.0 * 1.5, 3, 2 }, // close to the start: the filter's delay is not cut from the output
    };

    for (const auto& c : cases)
    {
        FloatArray::Floats x;
        x.insertMultiple (0, 0.0f, 20000);
        x.set (c.impulse_at, 1.0f);
        const int length = int (SampleRateConverter::output_length (x.size(), c.from, 44100.0));
        const auto y = SampleRateConverter::convert (x, c.from, 44100.0, length);

        ASSERT_EQ (y.size(), length);
        // Compares magnitudes, so that a negative swing of the filter's ringing larger than the
        // impulse would be found too.
        const auto peak =
            std::max_element (y.begin(), y.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
        EXPECT_EQ (int (peak - y.begin()), c.expected_at) << c.from;
    }
}

TEST (SampleRateConverter, PassesTheBandAndRemovesWhatLiesAboveTheNewNyquist)
{
    struct Case
    {
        double frequency;
        double min_gain_db, max_gain_db;
    };
    const Case cases[] = {
        { 1000.0, -0.01, 0.01 },
        { 18000.0, -0.01, 0.01 },
        { 23000.0, -300.0, -120.0 }, // above 22050: must not fold back as 21100 Hz
    };

    for (const auto& c : cases)
    {
        // One second in and one second out. The same index range covers different times in the
        // two, which does not matter for a steady tone.
        const auto x = sine (c.frequency, 48000.0, 48000);
        const auto y = SampleRateConverter::convert (x, 48000.0, 44100.0, 44100);
        // Away from the edges, where the filter sees the sound begin and end.
        const double gain_db = 20.0 * std::log10 (rms (y, 4000, 40000) / rms (x, 4000, 40000) + 1e-300);
        // The 1e-300 keeps the logarithm finite. The pass band may deviate by 0.01 dB, about 0.12
        // % in amplitude.
        EXPECT_GE (gain_db, c.min_gain_db) << c.frequency;
        EXPECT_LE (gain_db, c.max_gain_db) << c.frequency;
    }
}

TEST (SampleRateConverter, IsDeterministicAndAShortOutputIsThePrefixOfTheWhole)
{
    juce::Random random (5);
    FloatArray::Floats x;
    for (int i = 0; i < 100000; ++i)
        x.add (random.nextFloat() * 2.0f - 1.0f);

    // 100000 * 44100 / 48000 = 91875 is the full length of the converted noise.
    const auto whole = SampleRateConverter::convert (x, 48000.0, 44100.0, 91875);
    const auto again = SampleRateConverter::convert (x, 48000.0, 44100.0, 91875);
    const auto start = SampleRateConverter::convert (x, 48000.0, 44100.0, 30000);
    // Past the input's end the output continues as the filter's tail and then silence.
    const auto longer = SampleRateConverter::convert (x, 48000.0, 44100.0, 100000);

    EXPECT_EQ (whole, again);
    ASSERT_EQ (start.size(), 30000);
    // Exact equality: the requested length only decides where the output stops and must not affect
    // the samples before that.
    EXPECT_TRUE (std::equal (start.begin(), start.end(), whole.begin()));
    ASSERT_EQ (longer.size(), 100000);
    EXPECT_TRUE (std::equal (whole.begin(), whole.end(), longer.begin()));
    EXPECT_EQ (longer.getLast(), 0.0f);
}

TEST (SampleRateConverter, UnusableRatesGiveNothing)
{
    const auto x = sine (100.0, 48000.0, 1000);
    // NaN has a row of its own because every ordered comparison with it is false, so a test such
    // as rate <= 0 alone would let it through.
    for (const double rate :
         { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        EXPECT_TRUE (SampleRateConverter::convert (x, rate, 44100.0, 100).isEmpty()) << rate;
        EXPECT_TRUE (SampleRateConverter::convert (x, 44100.0, rate, 100).isEmpty()) << rate;
    }
    EXPECT_TRUE (SampleRateConverter::convert (x, 48000.0, 44100.0, 0).isEmpty());
    // An empty input is no error: the requested length still holds, filled with zeros.
    EXPECT_EQ (SampleRateConverter::convert ({}, 48000.0, 44100.0, 10),
               FloatArray::Floats ({ 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
}

} // namespace
} // namespace tlvn
