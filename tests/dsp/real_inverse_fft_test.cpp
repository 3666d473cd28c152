#include "dsp/real_inverse_fft.h"
#include "support/allocation_counter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <thread>
#include <vector>

namespace tlvn
{
namespace real_inverse_fft_test
{

/** x[t] = (1/n)·Σ X[k]·e^(2πikt/n) over the Hermitian spectrum, in double, with the imaginary
    parts of bins 0 and n/2 left out as a real transform does. */
std::vector<double> reference_inverse (const std::vector<float>& bins, int n)
{
    std::vector<double> x ((size_t)n, 0.0);
    for (int t = 0; t < n; ++t)
    {
        double sum = bins[0] + bins[(size_t)n] * ((t & 1) != 0 ? -1.0 : 1.0);
        for (int k = 1; k < n / 2; ++k)
        {
            const double angle = juce::MathConstants<double>::twoPi * double (k) * double (t) / double (n);
            sum += 2.0 * (bins[2 * (size_t)k] * std::cos (angle) - bins[2 * (size_t)k + 1] * std::sin (angle));
        }
        x[(size_t)t] = sum / n;
    }
    return x;
}

std::vector<float> random_bins (int n, juce::Random& random)
{
    std::vector<float> bins (2 * (size_t)n, 0.0f);
    for (int i = 0; i < n + 2; ++i)
        bins[(size_t)i] = 2.0f * random.nextFloat() - 1.0f;
    return bins;
}

TEST (RealInverseFFT, MatchesTheRealTransformAndADirectSumAtEverySize)
{
    juce::Random random (5);
    for (int order = 1; order <= 12; ++order)
    {
        const int n = 1 << order;
        const auto bins = random_bins (n, random);
        const auto expected = reference_inverse (bins, n);

        RealInverseFFT inverse (order);
        EXPECT_EQ (inverse.get_size(), n);
        auto ours = bins;
        inverse.AT_perform (ours.data());

        juce::dsp::FFT fft (order);
        auto theirs = bins;
        fft.performRealOnlyInverseTransform (theirs.data());

        // Each output sums n terms of magnitude up to 1/n.
        const double tolerance = 1e-6 * order;
        for (int t = 0; t < n; ++t)
        {
            EXPECT_NEAR (ours[(size_t)t], expected[(size_t)t], tolerance) << "order " << order << ", sample " << t;
            EXPECT_NEAR (theirs[(size_t)t], expected[(size_t)t], tolerance) << "order " << order << ", sample " << t;
        }
    }
}

TEST (RealInverseFFT, AllocatesNothingWhenItRuns)
{
    if (! test::AllocationCounter::is_active())
        GTEST_SKIP() << "allocation counting is off in this build";

    juce::Random random (9);
    std::vector<std::unique_ptr<RealInverseFFT>> transforms;
    std::vector<std::vector<float>> data;
    for (int order = 2; order <= 13; ++order)
    {
        transforms.push_back (std::make_unique<RealInverseFFT> (order));
        data.push_back (random_bins (1 << order, random));
    }

    test::AllocationCounter counter;
    for (size_t i = 0; i < transforms.size(); ++i)
        transforms[i]->AT_perform (data[i].data());
    EXPECT_EQ (counter.allocations(), 0);
}

// Transforms of one size share what never changes; each must still work on its own arrays, so
// voices of instances on different threads compute what one transform alone computes.
TEST (RealInverseFFT, TransformsOfOneSizeOnSeveralThreadsAtOnceAgreeWithOneAlone)
{
    constexpr int order = 10;
    constexpr int nbr_threads = 4;
    constexpr int runs = 300;
    juce::Random random (13);
    std::vector<std::vector<std::vector<float>>> inputs (nbr_threads);
    for (auto& of_thread : inputs)
        for (int r = 0; r < runs; ++r)
            of_thread.push_back (random_bins (1 << order, random));

    std::vector<std::vector<std::vector<float>>> alone = inputs;
    {
        RealInverseFFT inverse (order);
        for (auto& of_thread : alone)
            for (auto& data : of_thread)
                inverse.AT_perform (data.data());
    }

    auto together = inputs;
    std::vector<std::unique_ptr<RealInverseFFT>> transforms;
    for (int t = 0; t < nbr_threads; ++t)
        transforms.push_back (std::make_unique<RealInverseFFT> (order));
    std::vector<std::thread> threads;
    for (int t = 0; t < nbr_threads; ++t)
        threads.emplace_back ([&, t] {
            for (auto& data : together[(size_t)t])
                transforms[(size_t)t]->AT_perform (data.data());
        });
    for (auto& thread : threads)
        thread.join();

    for (int t = 0; t < nbr_threads; ++t)
        for (int r = 0; r < runs; ++r)
            ASSERT_EQ (together[(size_t)t][(size_t)r], alone[(size_t)t][(size_t)r]) << "thread " << t << ", run " << r;
}

TEST (Transforms, RunOnFftw)
{
    // JUCE's own fallback fills the whole buffer with the mirrored spectrum even when the
    // negative frequencies are not asked for; FFTW writes only bins 0 … n/2 and leaves the rest
    // of the buffer as it was.
    constexpr int order = 11;
    constexpr int n = 1 << order;
    std::vector<float> buffer (2 * n, 0.0f);
    for (int i = 0; i < n; ++i)
        buffer[(size_t)i] = std::sin (0.01f * float (i * i % 977));
    constexpr float marker = 12345.0f;
    for (int i = n + 2; i < 2 * n; ++i)
        buffer[(size_t)i] = marker;

    juce::dsp::FFT (order).performRealOnlyForwardTransform (buffer.data(), true);

    for (int i = n + 2; i < 2 * n; ++i)
        ASSERT_EQ (buffer[(size_t)i], marker) << i;
}

} // namespace
} // namespace tlvn
