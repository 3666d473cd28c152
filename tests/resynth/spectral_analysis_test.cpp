#include "resynth/spectral_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <utility>

namespace tlvn
{
namespace spectral_analysis_test
{

FloatArray::Floats sine (double hz, double rate, int length, float gain = 1.0f)
{
    FloatArray::Floats x;
    x.resize (length);
    for (int i = 0; i < length; ++i)
        x.set (i, gain * float (std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate)));
    return x;
}

TEST (STFTComputer, FramesAreCentredAndTheInverseIsExactAtOverlapTwo)
{
    STFTComputer stft (11, 2);
    EXPECT_EQ (stft.fft_size, 2048);
    EXPECT_EQ (stft.hop_size, 1024);
    EXPECT_EQ (stft.num_bins, 1025);
    EXPECT_EQ (stft.buffer.size(), 4096);

    // Noise-like content with a DC offset: every bin matters.
    juce::Random random (17);
    FloatArray::Floats x;
    for (int i = 0; i < 48000; ++i)
        x.add (random.nextFloat() - 0.4f);

    const auto spec = stft.perform_stft (x);
    EXPECT_EQ (spec.rows, 1025);
    EXPECT_EQ (spec.cols, 49);

    const auto y = stft.perform_inverse_stft (spec);
    ASSERT_EQ (y.size(), 49 * 1024);
    float worst = 0.0f;
    for (int i = 0; i < x.size(); ++i)
        worst = std::max (worst, std::abs (y[i] - x[i]));
    EXPECT_LT (worst, 2e-5f);

    // Frame 0 covers samples −1024 … 1023: a lone impulse at 1023 shows in frame 0 (window
    // sin(π·2047/2048)) and in frame 1, at 1024 only in frames 1 and 2.
    FloatArray::Floats impulse;
    impulse.insertMultiple (0, 0.0f, 4096);
    impulse.set (1023, 1.0f);
    const auto at_1023 = stft.perform_stft (impulse);
    EXPECT_NEAR (std::abs (at_1023.at (0, 0)), std::sin (juce::MathConstants<double>::pi * 2047.0 / 2048.0), 1e-6);
    impulse.set (1023, 0.0f);
    impulse.set (1024, 1.0f);
    const auto at_1024 = stft.perform_stft (impulse);
    EXPECT_EQ (std::abs (at_1024.at (0, 0)), 0.0f);
    EXPECT_NEAR (std::abs (at_1024.at (0, 1)), 1.0f, 1e-6);
}

TEST (STFTComputer, FilteringBinsFrameByFrameIsTheTransformMaskedAndInverted)
{
    juce::Random random (23);
    FloatArray::Floats x;
    for (int i = 0; i < 20000; ++i)
        x.add (random.nextFloat() - 0.5f);

    // Gains of 0 and 1 and in between; the bins past the gains (here the top one) pass.
    FloatArray::Floats gains;
    for (int b = 0; b < 512; ++b)
        gains.add (b % 7 == 0 ? 1.0f : (b % 5 == 0 ? 0.25f : 0.0f));

    STFTComputer stft (10, 2);
    auto spectrum = stft.perform_stft (x);
    for (int b = 0; b < gains.size(); ++b)
        for (int f = 0; f < spectrum.cols; ++f)
            spectrum.at (b, f) *= gains[b];
    const auto expected = stft.perform_inverse_stft (spectrum);

    EXPECT_EQ (stft.filter_bins (x, gains), expected);
}

TEST (STFTComputer, NoDivisionByTheWindowSum)
{
    // Overlap 4 doubles the signal wherever four frames overlap, that is from half a frame on:
    // the windows' products sum to 2 there.
    STFTComputer stft (8, 4);
    EXPECT_EQ (stft.hop_size, 64);
    const auto x = sine (1000.0, 44100.0, 1000);
    const auto y = stft.perform_inverse_stft (stft.perform_stft (x));
    for (int i = 128; i < x.size(); i += 37)
        EXPECT_NEAR (y[i], 2.0f * x[i], 1e-4f) << i;

    // An empty input still gives ⌈fft_size / hop⌉ frames of zeros.
    const auto empty = stft.perform_stft ({});
    EXPECT_EQ (empty.cols, 4);
    for (const auto& c : empty.data)
        ASSERT_EQ (c, std::complex<float> ());
}

TEST (Spec, BuiltFromMagnitudesAndPhases)
{
    Array2D<float> mags (2, 3);
    Array2D<float> phases (2, 2); // one column short: those phases read as 0
    mags.at (0, 0) = 1.0f;
    phases.at (0, 0) = juce::MathConstants<float>::halfPi;
    mags.at (1, 2) = 2.0f;
    mags.at (1, 1) = -1.0f;

    const Spec spec (mags, phases);
    EXPECT_EQ (spec.rows, 2);
    EXPECT_EQ (spec.cols, 3);
    EXPECT_NEAR (spec.at (0, 0).real(), 0.0f, 1e-7f);
    EXPECT_NEAR (spec.at (0, 0).imag(), 1.0f, 1e-7f);
    EXPECT_EQ (spec.at (1, 2), std::complex<float> (2.0f, 0.0f));
    EXPECT_EQ (spec.at (1, 0), std::complex<float> ());

    // Magnitudes that are no magnitudes give NaN elements, whatever the library's std::polar does.
    EXPECT_TRUE (std::isnan (spec.at (1, 1).real()) && std::isnan (spec.at (1, 1).imag()));
    mags.at (0, 1) = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE (std::isnan (Spec (mags, phases).at (0, 1).real()));
}

} // namespace
} // namespace tlvn
