#include "resynth/spectral_analysis.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace tlvn
{
namespace
{
int valid_order (int order)
{
    jassert (order <= 24);
    return std::max (order, 2);
}

/** Sample x[index] with everything outside the array read as 0, copied window-weighted into
    `dest` for frame positions 0 … count − 1 starting at `start`. */
void add_windowed (float* dest, const float* window, const float* x, int length, juce::int64 start, int count)
{
    const auto first = std::max<juce::int64> (0, -start);
    const auto end = std::min<juce::int64> (count, juce::int64 (length) - start);

    for (auto k = first; k < end; ++k)
        dest[k] += window[k] * x[start + k];
}
} // namespace

Spec::Spec (const Array2D<float>& mags, const Array2D<float>& phases)
    : Array2D (mags.rows, mags.cols)
{
    // std::polar has no defined result for a negative or NaN magnitude (some libraries assert,
    // others flip the phase); such an element is marked NaN so it cannot pass for a real value.
    const float nan = std::numeric_limits<float>::quiet_NaN();

    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < cols; ++c)
        {
            const float magnitude = mags.get_or_zero (r, c);
            at (r, c) =
                magnitude >= 0.0f ? std::polar (magnitude, phases.get_or_zero (r, c)) : std::complex<float> (nan, nan);
        }
    }
}

STFTComputer::STFTComputer (int order_to_use, int overlap_factor, bool)
    : order (valid_order (order_to_use))
    , num_bins ((1 << (order - 1)) + 1)
    , fft_size (1 << order)
    , buffer_size (2 * fft_size)
    , hop_size (fft_size / std::clamp (overlap_factor, 1, fft_size))
    , overlap (std::clamp (overlap_factor, 1, fft_size))
    , fft (order)
    , analysis_window (FloatArray::create_sine_win (fft_size, 1.0f))
    , synthesis_window (analysis_window)
{
    buffer.insertMultiple (0, 0.0f, buffer_size);
}

Spec STFTComputer::perform_stft (const FloatArray::Floats& x)
{
    const int length = x.size();
    const int frames = int (std::ceil (double (length + juce::int64 (fft_size)) / double (hop_size)));
    Spec result (num_bins, frames);

    float* work = buffer.getRawDataPointer();
    const float* window = analysis_window.getRawDataPointer();
    const float* samples = x.getRawDataPointer();

    for (int f = 0; f < frames; ++f)
    {
        const juce::int64 start = juce::int64 (f) * hop_size - fft_size / 2;

        std::fill (work, work + buffer_size, 0.0f);
        add_windowed (work, window, samples, length, start, fft_size);
        fft.performRealOnlyForwardTransform (work, true);

        for (int b = 0; b < num_bins; ++b)
            result.at (b, f) = { work[2 * b], work[2 * b + 1] };
    }

    return result;
}

FloatArray::Floats STFTComputer::perform_inverse_stft (const Spec& s)
{
    const int length = s.cols * hop_size;
    FloatArray::Floats out;
    out.insertMultiple (0, 0.0f, length);

    float* work = buffer.getRawDataPointer();
    float* output = out.getRawDataPointer();
    const float* window = synthesis_window.getRawDataPointer();

    // Bins beyond the transform's own cannot be used; missing ones count as 0.
    const int bins = std::min (s.rows, num_bins);

    for (int f = 0; f < s.cols; ++f)
    {
        std::fill (work, work + buffer_size, 0.0f);
        for (int b = 0; b < bins; ++b)
        {
            const auto value = s.at (b, f);
            work[2 * b] = value.real();
            work[2 * b + 1] = value.imag();
        }

        fft.performRealOnlyInverseTransform (work);

        const juce::int64 start = juce::int64 (f) * hop_size - fft_size / 2;
        const auto first = std::max<juce::int64> (0, -start);
        const auto end = std::min<juce::int64> (fft_size, juce::int64 (length) - start);

        for (auto j = first; j < end; ++j)
            output[start + j] += window[j] * work[j];
    }

    return out;
}

FloatArray::Floats STFTComputer::filter_bins (const FloatArray::Floats& x, const FloatArray::Floats& gains)
{
    const int length = x.size();
    const int frames = int (std::ceil (double (length + juce::int64 (fft_size)) / double (hop_size)));
    const int out_length = frames * hop_size;

    FloatArray::Floats out;
    out.insertMultiple (0, 0.0f, out_length);

    float* work = buffer.getRawDataPointer();
    float* output = out.getRawDataPointer();
    const float* samples = x.getRawDataPointer();
    const int gain_count = std::min (gains.size(), num_bins);

    for (int f = 0; f < frames; ++f)
    {
        // The frame as perform_stft makes it…
        const juce::int64 start = juce::int64 (f) * hop_size - fft_size / 2;
        std::fill (work, work + buffer_size, 0.0f);
        add_windowed (work, analysis_window.getRawDataPointer(), samples, length, start, fft_size);
        fft.performRealOnlyForwardTransform (work, true);

        // …its bins weighted, and only those bins, as perform_inverse_stft reads them.
        for (int b = 0; b < gain_count; ++b)
        {
            const float g = gains.getUnchecked (b);
            work[2 * b] *= g;
            work[2 * b + 1] *= g;
        }
        std::fill (work + 2 * num_bins, work + buffer_size, 0.0f);

        fft.performRealOnlyInverseTransform (work);

        const auto first = std::max<juce::int64> (0, -start);
        const auto end = std::min<juce::int64> (fft_size, juce::int64 (out_length) - start);
        const float* window = synthesis_window.getRawDataPointer();
        for (auto j = first; j < end; ++j)
            output[start + j] += window[j] * work[j];
    }

    return out;
}

double PitchEstimation::estimate_pitch_in_hz (const FloatArray::Floats& x, double sample_rate)
{
    constexpr int frame = 8192;
    constexpr int num_mags = frame / 2 + 1;
    constexpr int max_candidates = 20;

    const int length = x.size();
    const auto window = FloatArray::create_hann (frame);

    // A sum of windowed waveforms, not of spectra: one transform whatever the length.
    const int frames = std::min (2 * (length / frame), 98) + 2;
    const int spacing = length / frames;

    FloatArray::Floats work;
    work.insertMultiple (0, 0.0f, 2 * frame);
    for (int i = 0; i < frames; ++i)
        add_windowed (work.getRawDataPointer(), window.getRawDataPointer(), x.getRawDataPointer(), length,
                      juce::int64 (i) * spacing, frame);

    juce::dsp::FFT fft (13);
    fft.performRealOnlyForwardTransform (work.getRawDataPointer(), true);

    FloatArray::Floats mags;
    mags.resize (num_mags);
    for (int k = 0; k < num_mags; ++k)
        mags.set (k, std::hypot (work[2 * k], work[2 * k + 1]));

    const auto peaks = FloatArray::find_idxs_of_local_maxima (mags);

    float strongest = 0.0f;
    for (const int p : peaks)
        if (mags[p] > strongest)
            strongest = mags[p];

    if (! (strongest > 0.0f))
        return fallback_hz;

    const auto frequency_of = [sample_rate] (int bin) { return double (bin) * (sample_rate / 2.0) / double (num_mags); };

    const auto pitch_class_of = [] (double f)
    {
        // Peaks outside the musical range still count, as class 0.
        if (! (f > 20.0 && f < 5000.0))
            return 0;
        const double note = 69.0 + 12.0 * std::log2 (f / 440.0);
        return int (std::floor (std::min (note, 128.0) + 0.5)) % 12;
    };

    juce::Array<int> candidates;
    for (const int p : peaks)
    {
        if (mags[p] > 0.8f * strongest)
            candidates.add (p);
        if (candidates.size() == max_candidates)
            break;
    }

    std::array<double, 12> chroma {};
    for (const int v : candidates)
        chroma[size_t (pitch_class_of (frequency_of (v)))] += double (mags[v]);

    int best = -1;
    double best_sum = 0.0;
    for (int c = 0; c < 12; ++c)
    {
        if (chroma[size_t (c)] > best_sum)
        {
            best = c;
            best_sum = chroma[size_t (c)];
        }
    }

    if (best < 0)
        return fallback_hz;

    for (const int v : candidates)
        if (pitch_class_of (frequency_of (v)) == best)
            return frequency_of (v);

    return fallback_hz;
}

} // namespace tlvn
